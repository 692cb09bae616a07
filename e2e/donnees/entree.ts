// Test page only: exposes the data core to the browser tests and benchmarks, which
// drive it through page.evaluate on window.__donnees__.
import * as base from '../../ui/core/base';
import * as crypto from '../../ui/core/crypto';
import * as fiches from '../../ui/core/fiches';
import * as horloge from '../../ui/core/horloge';
import { nomBaseDeDonnees } from '../../ui/core/identite';
import * as journal from '../../ui/core/journal';
import * as mesures from './mesures';

declare global {
  interface Window {
    __donnees__: unknown;
  }
}

window.__donnees__ = { base, crypto, fiches, horloge, journal, mesures, nomBaseDeDonnees };

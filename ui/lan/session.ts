// The signed-in state of a collaborator's page and the operations that change it: refresh,
// writes, the offline queue, sign-out, and the resolution of LAN conflicts.
import {
  type ConflitWifi,
  construireOperation,
  deconnecterCollaborateur,
  type DemandeOperation,
  ecrireFile,
  ecrireJeton,
  envoyerMutationWifi,
  type Fiche,
  ajouterALaFile,
  appliquerOperations,
  lireFile,
  lireJeton,
  lireSnapshotWifi,
  MESSAGE_CONFLIT_409,
  MESSAGE_HORS_LIGNE_FILE,
  type OperationCollaborateur,
  type ReponseWifi,
  type Tables,
  tablesAvecFile,
} from './client';
import { nouvelUuid } from '../core/crypto';
import { maintenant } from '../core/horloge';

export interface CompteWifi {
  id: string;
  identifiant: string;
  nom_complet: string;
  role: string;
  premier_acces?: boolean;
}

export interface EtatCollaborateur {
  jeton: string;
  compte: CompteWifi | null;
  enLigne: boolean;
  tables: Tables | null;
  file: OperationCollaborateur[];
  structure: Record<string, unknown> | null;
  /** Shown by the join screen after a sign-out. */
  message: string;
  conflits: ConflitWifi[];
}

export interface IssueEcriture {
  ok: boolean;
  horsLigne?: boolean;
  conflit?: boolean;
  record?: Fiche;
  message?: string;
}

export interface SessionCollaborateur {
  etat(): EtatCollaborateur;
  /** After a successful login answer. */
  ouvrir(reponse: ReponseWifi): Promise<void>;
  /** At boot: signs in again with the stored token; false when there is none or it is refused. */
  reprendre(): Promise<boolean>;
  rafraichir(): Promise<void>;
  ecrire(demande: DemandeOperation): Promise<IssueEcriture>;
  viderFile(): Promise<void>;
  /** The timer's and the "Synchroniser" button's work. */
  synchroniser(): Promise<void>;
  deconnecter(message: string): Promise<void>;
  /**
   * Resolution of a LAN conflict: "local" sends it forced; then its queued operations go. A forced
   * send that fails keeps the conflict and the queue, so that the local version is not lost.
   */
  resoudreConflit(conflit: ConflitWifi, choix: 'local' | 'distant'): Promise<{ ok: boolean; message: string }>;
  /** "Reporter" and the back action: every LAN conflict goes, nothing is sent. */
  oublierConflits(): void;
}

export function creerSessionCollaborateur(onChange: (etat: EtatCollaborateur) => void): SessionCollaborateur {
  let e: EtatCollaborateur = {
    jeton: '',
    compte: null,
    enLigne: true,
    tables: null,
    file: lireFile(),
    structure: null,
    message: '',
    conflits: [],
  };
  const changer = (partiel: Partial<EtatCollaborateur>) => {
    e = { ...e, ...partiel };
    onChange(e);
  };

  // Signed out: token, account and tables cleared; the queue stays for the next session of this browser.
  const fermer = (message: string) => {
    ecrireJeton(null);
    changer({ jeton: '', compte: null, tables: null, message });
  };

  async function rafraichir(): Promise<void> {
    if (!e.jeton) return;
    const r = await lireSnapshotWifi(e.jeton);
    if (r.revoque) return fermer(r.erreur || 'Votre session a été révoquée ou a expiré.');
    if (!r.ok) return changer({ enLigne: false });
    changer({
      enLigne: true,
      structure: (r.structure as Record<string, unknown>) ?? e.structure,
      compte: (r.compte as CompteWifi) ?? e.compte,
      ...(r.tables !== undefined ? { tables: tablesAvecFile(r.tables, e.file) } : {}),
    });
  }

  function mettreEnFile(op: OperationCollaborateur) {
    const file = ajouterALaFile(e.file, op);
    ecrireFile(file);
    changer({ enLigne: false, file, tables: appliquerOperations(e.tables ?? {}, [op]) });
  }

  const conflitDe = (op: OperationCollaborateur, r: ReponseWifi): ConflitWifi | null =>
    r.conflit && r.current && op.record
      ? { id: String(op.record.id), table: op.table, local: op.record, distant: r.current, source: 'wifi' }
      : null;

  async function ecrire(demande: DemandeOperation): Promise<IssueEcriture> {
    if (!e.jeton) return { ok: false, message: 'Session Wi-Fi non active.' };
    const op = construireOperation(demande);
    const r = await envoyerMutationWifi(e.jeton, op, false);
    if (r.revoque) {
      fermer(r.erreur || 'Session révoquée ou expirée par le Propriétaire.');
      return { ok: false, message: r.erreur };
    }
    if (r.horsLigne) {
      mettreEnFile(op);
      return { ok: true, horsLigne: true, record: op.record, message: MESSAGE_HORS_LIGNE_FILE };
    }
    const conflit = conflitDe(op, r);
    if (conflit) {
      changer({ conflits: [...e.conflits, conflit] });
      return { ok: false, conflit: true, message: MESSAGE_CONFLIT_409 };
    }
    if (r.ok) {
      changer({ enLigne: true });
      await rafraichir();
      return { ok: true, record: (r.record as Fiche) ?? op.record };
    }
    return { ok: false, message: r.erreur || "Action refusée par l'appareil maître." };
  }

  async function viderFile(): Promise<void> {
    const file = lireFile();
    if (file.length === 0 || !e.jeton) return;
    const restantes: OperationCollaborateur[] = [];
    const conflits: ConflitWifi[] = [];
    for (let i = 0; i < file.length; i++) {
      const r = await envoyerMutationWifi(e.jeton, file[i], false);
      if (r.revoque) return fermer(r.erreur || 'Session révoquée ou expirée.');
      if (r.horsLigne) {
        restantes.push(...file.slice(i));
        break;
      }
      const conflit = conflitDe(file[i], r);
      if (conflit) conflits.push(conflit);
    }
    ecrireFile(restantes);
    changer({ file: restantes, conflits: [...e.conflits, ...conflits], enLigne: restantes.length === 0 });
    if (restantes.length === 0) await rafraichir();
  }

  return {
    etat: () => e,
    async ouvrir(reponse) {
      changer({
        jeton: String(reponse.token ?? ''),
        compte: (reponse.compte as CompteWifi) ?? null,
        structure: (reponse.structure as Record<string, unknown>) ?? null,
        message: '',
      });
      await rafraichir();
    },
    async reprendre() {
      const jeton = lireJeton();
      if (!jeton) return false;
      const r = await lireSnapshotWifi(jeton);
      if (r.ok && r.compte) {
        changer({
          jeton,
          compte: r.compte as CompteWifi,
          structure: (r.structure as Record<string, unknown>) ?? null,
          tables: tablesAvecFile(r.tables, e.file),
          enLigne: true,
        });
        return true;
      }
      ecrireJeton(null);
      if (r.erreur) changer({ message: r.erreur });
      return false;
    },
    rafraichir,
    ecrire,
    viderFile,
    synchroniser: () => (lireFile().length > 0 ? viderFile() : rafraichir()),
    async deconnecter(message) {
      await deconnecterCollaborateur(e.jeton);
      fermer(message);
    },
    async resoudreConflit(conflit, choix) {
      if (!e.jeton) return { ok: false, message: 'Session Wi-Fi non active.' };
      if (choix === 'local') {
        const version = Number(conflit.distant.version_enregistrement);
        const op: OperationCollaborateur = {
          op_uuid: nouvelUuid(),
          type: 'upsert',
          table: conflit.table,
          record: conflit.local,
          ...(Number.isFinite(version) ? { base_version: version } : {}),
          cree_le: maintenant().toISOString(),
        };
        const r = await envoyerMutationWifi(e.jeton, op, true);
        if (r.revoque) fermer(r.erreur || 'Session révoquée ou expirée.');
        if (!r.ok) return { ok: false, message: r.erreur || "Action refusée par l'appareil maître." };
      }
      const file = lireFile().filter(
        (o) => !(o.table === conflit.table && (o.id === conflit.id || o.record?.id === conflit.id)),
      );
      ecrireFile(file);
      changer({ file, conflits: e.conflits.filter((c) => c !== conflit) });
      await rafraichir();
      const issue = choix === 'local' ? 'version locale conservée' : 'version distante appliquée';
      return { ok: true, message: `Conflit résolu sur ${conflit.id.slice(0, 10)} (${issue}).` };
    },
    oublierConflits() {
      if (e.conflits.length > 0) changer({ conflits: [] });
    },
  };
}

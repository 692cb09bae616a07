import { describe, expect, test } from 'vitest';
import { MODULES, type DefinitionModule } from '../model/definitions';
import {
  MESSAGE_EVALUATION_INCOMPLETE,
  modulesReussis,
  noterEvaluation,
  questionsEvaluation,
  referenceDiplome,
  type ResultatFormation,
  tousReussis,
} from './evaluation';

const module1 = MODULES[0];
const questions = questionsEvaluation(module1);
const justes = questions.map((q) => q.bonneIndex);
const fausse = (i: number) => (questions[i].bonneIndex + 1) % 3;
/** Answers with the first `n` right and the rest wrong. */
const reponses = (n: number) => justes.map((b, i) => (i < n ? b : fausse(i)));

const ctx = (jour: string, ms: number, apprenant = 'Awa Diallo') => ({
  apprenant,
  module: module1,
  prefixeProduit: 'PRJ',
  jour,
  instant: new Date(ms),
});

/** Runs attempts in turn, each over the previous result; returns every issue. */
function enchainer(tentatives: { bonnes: number; jour: string; ms: number }[]) {
  let precedent: ResultatFormation | undefined;
  return tentatives.map((t) => {
    const issue = noterEvaluation(questions, reponses(t.bonnes), precedent, ctx(t.jour, t.ms));
    if (!issue.ok) throw new Error(issue.message);
    precedent = issue.resultat;
    return issue;
  });
}

describe('questions of a module', () => {
  test('draw on the definition: central object, first mandatory field, first document', () => {
    expect(questions.map((q) => q.id)).toEqual(['q1', 'q2', 'q3', 'q4', 'q5']);
    const bonnes = questions.map((q) => q.options[q.bonneIndex]);
    expect(bonnes.slice(0, 3)).toEqual([
      module1.objetCentral,
      module1.champs.find((c) => c.obligatoire)!.libelle,
      module1.documents[0].nom,
    ]);
    expect(questions[0].enonce).toBe(`Quel objet métier principal gère le module « ${module1.nom} » ?`);
  });

  test.each([
    ['no mandatory field: the first field', { champs: [{ cle: 'a', libelle: 'Libellé A', type: 'texte' }] }, 'Libellé A'],
    ['no field at all', { champs: [] }, 'Référence'],
  ])('right option of q2 with %s', (_, change, attendu) => {
    const def = { ...module1, ...change } as DefinitionModule;
    const q2 = questionsEvaluation(def)[1];
    expect(q2.options[q2.bonneIndex]).toBe(attendu);
  });

  test('a module listing no document offers "Document <nom> A4"', () => {
    const q3 = questionsEvaluation({ ...module1, documents: [] })[2];
    expect(q3.options[q3.bonneIndex]).toBe(`Document ${module1.nom} A4`);
  });
});

describe('grading', () => {
  test.each([
    [5, 20, 'reussi'],
    [4, 16, 'reussi'],
    [3, 12, 'en_cours'],
    [0, 0, 'en_cours'],
  ])('%i right answers give %i/20 (%s)', (bonnes, score, etat) => {
    const [issue] = enchainer([{ bonnes, jour: '02/03/2025', ms: 1_700_000_006_664 }]);
    expect(issue.score).toBe(score);
    expect(issue.resultat).toMatchObject({ id: 'Awa Diallo::module1', note: score, etat });
    expect(issue.resultat.reference).toBe('CERT-PRJ-MODULE1-6664');
    if (etat === 'reussi') {
      expect(issue.message).toBe(
        `Évaluation réussie pour « ${module1.nom} » : ${score}/20 (${bonnes}/5 bonnes réponses). Certificat officiel débloqué !`,
      );
      expect(issue.resultat).toMatchObject({ date_reussite: '02/03/2025', date_delivrance: '02/03/2025' });
    } else {
      expect(issue.message).toBe(
        `Note obtenue : ${score}/20 (${bonnes}/5). Le seuil requis est de 14/20 — relisez le guide et réessayez.`,
      );
      expect(issue.resultat).not.toHaveProperty('date_reussite');
      expect(issue.resultat).not.toHaveProperty('date_delivrance');
    }
  });

  test('a pass then a lower score keeps "reussi", the best note and the first dates; the message is the attempt\'s', () => {
    const [, plusTard, encore] = enchainer([
      { bonnes: 4, jour: '02/03/2025', ms: 1_000_001_111 },
      { bonnes: 2, jour: '05/03/2025', ms: 1_000_002_222 },
      { bonnes: 5, jour: '09/03/2025', ms: 1_000_003_333 },
    ]);
    expect(plusTard.resultat).toMatchObject({ etat: 'reussi', note: 16, date_reussite: '02/03/2025' });
    expect(plusTard.reussie).toBe(false);
    expect(plusTard.message).toMatch(/^Note obtenue : 8\/20 \(2\/5\)/);
    expect(encore.resultat).toMatchObject({ note: 20, date_reussite: '02/03/2025', date_delivrance: '02/03/2025' });
  });

  test('the reference made at a failed first attempt is kept by the later pass', () => {
    const [echec, reussite] = enchainer([
      { bonnes: 1, jour: '02/03/2025', ms: 1_000_000_042 },
      { bonnes: 5, jour: '03/03/2025', ms: 1_000_009_999 },
    ]);
    expect(echec.resultat.reference).toBe('CERT-PRJ-MODULE1-0042');
    expect(reussite.resultat).toMatchObject({ reference: 'CERT-PRJ-MODULE1-0042', date_reussite: '03/03/2025' });
  });

  test.each([
    ['one answer missing', [0, 1, 1, 0, null]],
    ['no answer', []],
  ])('an incomplete evaluation is refused (%s)', (_, r) => {
    expect(noterEvaluation(questions, r, undefined, ctx('02/03/2025', 1))).toEqual({
      ok: false,
      message: MESSAGE_EVALUATION_INCOMPLETE,
    });
  });
});

describe('progress', () => {
  const r = (module_id: string, note: number) => ({ module_id, note }) as ResultatFormation;
  const ids = MODULES.map((m) => m.id);

  test('counts modules at 14 or more, and the diploma needs all of them', () => {
    const quatre = ids.slice(0, 4).map((id) => r(id, 16));
    expect(modulesReussis([...quatre, r(ids[4], 12)])).toBe(4);
    expect(tousReussis(ids, [...quatre, r(ids[4], 12)])).toBe(false);
    expect(tousReussis(ids, [...quatre, r(ids[4], 14)])).toBe(true);
  });

  test('diploma reference from the time', () => {
    expect(referenceDiplome('PRJ', new Date(1_700_000_000_123))).toBe('DIPL-PRJ-0123');
  });
});

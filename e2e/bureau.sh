#!/usr/bin/env bash
# Desktop smoke test: the real window under Xvfb (a virtual screen).
#  1. The smoke executable (same window, asset table and commands as the
#     application, plus a page script) runs twice on one fresh profile: the page
#     loads from mirelo://app/; run 1 goes through the owner's first set-up to the
#     dashboard, run 2 (a restart) meets the PIN lock and unlocks with that PIN;
#     the bridge saves a file, a value written to IndexedDB in run 1 is read back
#     in run 2; run 1 walks the budget module (examples, a new line whose date is
#     typed with real key presses, saved, listed, exported to CSV and PDF, the PDF
#     laid out in its worker), prints the listing from its preview in landscape through
#     the print dialog on the file printer (842 × 595 pt pages) and keeps a screenshot.
#     Run 2 has a session bus of its own, watched: the unlock sends one reminder of the stage due
#     today that run 1 created, through the desktop's notification service; a click on it, sent as
#     that service sends it (the application's action through the bus), brings back the dashboard.
#  2. The application binary stays up for 3 s; without its web view's module it shows
#     why until closed, then fails with that message; with no display it fails with its
#     start-up message.
# Usage: e2e/bureau.sh   (MIRELO_BUILD=build-x to test another build folder)
set -euo pipefail
cd "$(dirname "$0")/.."
racine=$PWD
build=${MIRELO_BUILD:-build}
essai="$build/bureau/mirelo-essai-bureau"
capture="$build/bureau/capture-fenetre.png"

echec() { echo "bureau: ÉCHEC: $*" >&2; exit 1; }
for binaire in "$essai" "$build/mirelo"; do
  [ -x "$binaire" ] || echec "$binaire introuvable (scripts/build release)"
done

mkdir -p .tmp
profil=$(mktemp -d "$racine/.tmp/bureau.XXXXXX")
trap 'rm -rf "$profil"' EXIT
# Every place the window and the commands write to lies in the fresh profile.
export HOME="$profil" XDG_DATA_HOME="$profil/donnees" USERPROFILE="$profil/utilisateur" \
  LOCALAPPDATA="$profil/local"

sous_xvfb() { timeout 90 xvfb-run -a -s "-screen 0 1280x900x24" "$@"; }

rm -f "$capture"
rapport1=$(sous_xvfb "$essai" "$capture") || echec "exécution 1 interrompue"
bus="$profil/bus-session.log"
rapport2=$(timeout 90 dbus-run-session -- bash -c '
  dbus-monitor --session "interface=org.freedesktop.Notifications" "interface=org.gtk.Notifications" >"$1" 2>&1 &
  moniteur=$!; sleep 1
  xvfb-run -a -s "-screen 0 1280x900x24" "$2"; code=$?
  sleep 1; kill "$moniteur"; exit "$code"' _ "$bus" "$essai") || echec "exécution 2 interrompue"

RAPPORT1="$rapport1" RAPPORT2="$rapport2" BUS="$bus" DOCUMENTS="$USERPROFILE/Documents" python3 - <<'PY'
import json, os, re, subprocess, sys

def lire(nom):
    try:
        return json.loads(os.environ[nom].strip().splitlines()[-1])
    except (ValueError, IndexError) as e:
        sys.exit(f"bureau: ÉCHEC: rapport illisible ({nom}): {e}")

r1, r2 = lire("RAPPORT1"), lire("RAPPORT2")
p1, p2 = r1["page"], r2["page"]
fautes = []
def verifier(condition, message):
    if not condition:
        fautes.append(message)

for n, p in ((1, p1), (2, p2)):
    verifier(p.get("adresse", "").startswith("mirelo://app/"), f"run {n}: page hors de mirelo://app/ : {p.get('adresse')}")
    verifier(p.get("adresse_apres_navigation") == p.get("adresse"), f"run {n}: la page a pu quitter l'application")
    verifier("exception" not in p, f"run {n}: exception dans la page : {p.get('exception')}")
    verifier(p.get("erreurs") == [], f"run {n}: erreurs dans la page : {p.get('erreurs')}")
    verifier(bool(p.get("texte_racine")), f"run {n}: #root vide, l'application ne s'est pas montée")
verifier(p1.get("contexte_securise") is True, "contexte non sécurisé : pas de Web Crypto")

# A new profile starts with the set-up; a restart asks for the PIN set there, which unlocks.
verifier(p1.get("ecran_initial") == "initialisation", f"run 1: écran initial {p1.get('ecran_initial')}, pas l'initialisation")
verifier(p2.get("ecran_initial") == "verrouillage", f"run 2: écran initial {p2.get('ecran_initial')}, pas le verrouillage")
verifier(p2.get("raison_demarrage") is True, "run 2: raison du verrouillage au démarrage absente")
for n, p in ((1, p1), (2, p2)):
    verifier(p.get("titre_tableau") == "Tableau de bord — Atelier Bureau", f"run {n}: tableau de bord non atteint : {p.get('titre_tableau')}")
verifier(isinstance(r1.get("premier_affichage_ms"), (int, float)), "premier affichage non mesuré")

# The reminder: asked once by the page at the unlock, accepted by the window, seen on the session bus
# (org.gtk.Notifications where a desktop offers it, else org.freedesktop.Notifications), and its click.
RAPPEL = "1 échéance dans les 7 jours"
verifier("Dépôt du dossier bureau" in (p1.get("etape_du_jour") or ""), f"run 1: étape du jour non listée : {p1.get('etape_du_jour')!r}")
verifier(p2.get("notifications") == [{"texte": RAPPEL, "valeur": True}], f"run 2: rappel : {p2.get('notifications')!r}")
with open(os.environ["BUS"], encoding="utf-8", errors="replace") as f:
    bus = f.read()
import re
appels = [b for b in re.split(r"\n(?=\S)", bus) if "member=Notify" in b or "member=AddNotification" in b]
verifier(len(appels) == 1 and f'"{RAPPEL}"' in appels[0], f"run 2: notification absente du bus de session : {bus[-2000:]!r}")
verifier(p2.get("erreur_clic") is None, f"run 2: clic : {p2.get('erreur_clic')}")
verifier(p2.get("tableau_apres_clic") == "Tableau de bord — Atelier Bureau", f"run 2: le clic n'a pas ramené le tableau de bord : {p2.get('tableau_apres_clic')!r}")

chemin = p1.get("chemin_fichier") or ""
verifier(os.path.dirname(chemin) == os.path.join(os.environ["DOCUMENTS"], "MIRELO"), f"fichier hors du dossier attendu : {chemin!r}")
try:
    with open(chemin, "rb") as f:
        verifier(f.read() == p1["contenu_fichier"].encode("utf-8"), "contenu du fichier enregistré différent")
except OSError as e:
    fautes.append(f"fichier enregistré illisible : {e}")
verifier(p1.get("erreur_commande") == {"error": True, "message": "Caractère base64 invalide"},
         f"erreur de commande mal transmise : {p1.get('erreur_commande')}")
verifier(p1.get("etat_wifi_actif") is False, f"commande Wi-Fi sans réponse : {p1.get('etat_wifi_actif')}")
verifier((p1.get("erreur_wifi") or {}).get("error") is True, f"erreur Wi-Fi mal transmise : {p1.get('erreur_wifi')}")

# The header policy is the one without WebSocket sources (the document's has them).
entete = [v for v in p1.get("violations_csp", []) if v["directive"] == "connect-src" and "ws://" not in v["politique"]]
verifier(entete, f"politique de sécurité de l'en-tête non appliquée : {p1.get('violations_csp')}")
# Only the probe above may be refused: the application runs without inline scripts or eval.
for n, p in ((1, p1), (2, p2)):
    autres = [v for v in p.get("violations_csp", []) if v["directive"] != "connect-src"]
    verifier(not autres, f"run {n}: l'application enfreint sa politique de sécurité : {autres}")

verifier((p1.get("compteur_lu"), p1.get("compteur_ecrit")) == (0, 1), f"run 1: compteur {p1.get('compteur_lu')} -> {p1.get('compteur_ecrit')}")
verifier(p2.get("compteur_lu") == 1, f"run 2: IndexedDB non persistée (lu {p2.get('compteur_lu')})")
verifier("erreur_capture" not in r1, f"capture : {r1.get('erreur_capture')}")

# The module walk of run 1: the date field is wide enough to read, typed keys give the date,
# the record is listed and its CSV lies in the documents folder.
import datetime
parcours = p1.get("parcours") or {}
verifier(parcours.get("date_initiale") == datetime.date.today().strftime("%d/%m/%Y"),
         f"date du jour absente du champ : {parcours.get('date_initiale')!r}")
verifier((parcours.get("largeur_date") or 0) >= 90, f"champ date trop étroit : {parcours.get('largeur_date')} px")
verifier(parcours.get("date_tapee") == "15/09/2026", f"date tapée au clavier : {parcours.get('date_tapee')!r}")
verifier("Enregistrement créé avec succès." in (parcours.get("message_enregistrement") or ""),
         f"enregistrement : {parcours.get('message_enregistrement')!r}")
verifier("15/09/2026" in (parcours.get("ligne_listee") or ""), f"fiche non listée : {parcours.get('ligne_listee')!r}")
verifier(parcours.get("actions_visibles") is True, "« Ouvrir » et « Modifier » hors de la fenêtre")
csv = (parcours.get("message_csv") or "").partition("dans : ")[2].strip()
dossier_csv = os.path.join(os.environ["DOCUMENTS"], "MIRELO Cap Solveo")
verifier(os.path.dirname(csv) == dossier_csv and csv.endswith(".csv"), f"CSV hors du dossier attendu : {parcours.get('message_csv')!r}")
try:
    with open(csv, encoding="utf-8-sig") as f:
        contenu = f.read()
    verifier("Tôles bac alu bureau" in contenu and "15/09/2026" in contenu, "la fiche saisie manque au CSV")
except OSError as e:
    fautes.append(f"CSV illisible : {e}")
# The PDF of the selection: in the same folder, and accepted by pdfinfo as an A4 page.
# The message ends with the orientation's label, itself holding brackets: "… .pdf (Paysage (A4 horizontal))".
pdf = (parcours.get("message_pdf") or "").partition("dans : ")[2].partition(".pdf (")[0] + ".pdf"
verifier(os.path.dirname(pdf) == dossier_csv and pdf.endswith(".pdf"), f"PDF hors du dossier attendu : {parcours.get('message_pdf')!r}")
try:
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    verifier("841.89 x 595.28 pts" in info, f"PDF non A4 paysage : {info!r}")
except (OSError, subprocess.CalledProcessError) as e:
    fautes.append(f"PDF refusé par pdfinfo : {e}")
# The listing printed from the preview in landscape, through the print dialog on the file printer:
# the dialog opened on A4 landscape and the printed file has landscape A4 pages (842 × 595 pt).
impression = parcours.get("impression") or {}
verifier((impression.get("papier_dialogue"), impression.get("orientation_dialogue")) == ("iso_a4", "landscape"),
         f"boîte d'impression hors A4 paysage : {impression!r}")
try:
    info = subprocess.run(["pdfinfo", impression.get("chemin", "")], capture_output=True, text=True, check=True).stdout
    taille = re.search(r"Page size:\s+([\d.]+) x ([\d.]+) pts", info)
    verifier(taille and (round(float(taille[1])), round(float(taille[2]))) == (842, 595), f"impression non A4 paysage : {info!r}")
    # Its content is not judged: under Xvfb the web view's print draws blank pages, whichever
    # frame is printed (seen with WebKitGTK 2.50 and its Skia PDF output).
except (OSError, subprocess.CalledProcessError) as e:
    fautes.append(f"impression illisible : {e} ({impression!r})")
# Laid out in the PDF worker, which the window's policy lets start, not by the page's fallback.
travailleurs = [t for t in parcours.get("travailleurs") or [] if t["script"].startswith("pdf.worker")]
verifier(any(t["pdf_rendu"] and not t["erreurs"] for t in travailleurs), f"PDF hors du travailleur : {parcours.get('travailleurs')!r}")

if fautes:
    sys.exit("bureau: ÉCHEC:\n  " + "\n  ".join(fautes))
print(f"bureau: parcours du module budget OK (champ date {parcours['largeur_date']} px, date tapée, fiche listée, CSV {os.path.basename(csv)}, PDF {os.path.basename(pdf)} du travailleur)")
print(f"bureau: liste imprimée en A4 paysage par la boîte d'impression ({impression['imprimante']} → {os.path.basename(impression['chemin'])})")
print(f"bureau: rappel « {RAPPEL} » envoyé sur le bus de session, son clic ramène le tableau de bord")
print(f"bureau: page, initialisation, verrouillage, pont, fichier, politique et persistance OK (premier affichage {r1['premier_affichage_ms']:.0f} ms)")
PY

[ -s "$capture" ] || echec "capture absente : $capture"
taille=$(identify -format '%w %h' "$capture") || echec "capture illisible : $capture"
ecart=$(identify -format '%[fx:standard_deviation]' "$capture")
awk -v e="$ecart" 'BEGIN { exit !(e > 0.002) }' || echec "capture uniforme (écart type $ecart) : $capture"
echo "bureau: capture $capture ($taille, écart type $ecart)"

# The application itself: up for 3 s under a display, then stopped.
sous_xvfb bash -c '"$1" & pid=$!; sleep 3
  if kill -0 "$pid" 2>/dev/null; then kill "$pid"; wait "$pid" 2>/dev/null || true; exit 0; fi
  wait "$pid"; echo "code $?" >&2; exit 1' _ "$build/mirelo" || echec "$build/mirelo s'est arrêté avant 3 s"
echo "bureau: $build/mirelo tient 3 s sous Xvfb"

# Without its web view's module, the window says why; closed, the program fails with that message.
seul="$profil/sans-module"
mkdir -p "$seul" && cp "$build/mirelo" "$seul/"
sous_xvfb bash -c '"$1" 2>"$2" & pid=$!
  xdotool search --sync --name "^MIRELO Cap Solveo$" >/dev/null; sleep 2
  kill -0 "$pid" || { echo "arrêté avant fermeture" >&2; exit 1; }
  xdotool search --name "^MIRELO Cap Solveo$" windowclose
  wait "$pid"; echo "$?" >"$3"' _ "$seul/mirelo" "$seul/erreur" "$seul/code" || echec "$seul/mirelo sans module : $(cat "$seul/erreur")"
[ "$(cat "$seul/code")" = 1 ] || echec "sans module, code de sortie $(cat "$seul/code"), pas 1"
grep -q "^Erreur au démarrage de l'application MIRELO: le module d'affichage des pages n'a pas pu être chargé (.*mirelo-vue-web.so" "$seul/erreur" ||
  echec "sans module, message inattendu : $(cat "$seul/erreur")"
echo "bureau: sans son module d'affichage, la fenêtre dit pourquoi et l'application s'arrête avec ce message"

# Without any display the shell cannot start: a non-zero exit and the message.
if sortie=$(env -u DISPLAY -u WAYLAND_DISPLAY "$build/mirelo" 2>&1); then
  echec "$build/mirelo sans affichage a réussi"
fi
[[ "$sortie" == "Erreur au démarrage de l'application MIRELO: "* ]] || echec "message de démarrage inattendu : $sortie"
echo "bureau: sans affichage, l'application s'arrête avec son message de démarrage, comme attendu"
echo "bureau: tous les contrôles sont passés"

#!/usr/bin/python3
"""Runs one page in WebKitGTK, set up as the application's window sets up its engine (a persistent
website data manager in a given folder), and prints what the page reports.

Usage: page_webkit.py FOLDER DATA_FOLDER EXPRESSION
FOLDER is served on 127.0.0.1; once the page has loaded, EXPRESSION (JavaScript giving a value
or a promise) is evaluated in it and its JSON is printed on stdout. Needs a display (xvfb-run).
"""
import http.server
import json
import sys
import threading
from functools import partial

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

dossier, donnees, expression = sys.argv[1:4]


class Silencieux(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *_):
        pass


serveur = http.server.ThreadingHTTPServer(("127.0.0.1", 0), partial(Silencieux, directory=dossier))
threading.Thread(target=serveur.serve_forever, daemon=True).start()

gestionnaire = WebKit2.WebsiteDataManager(base_data_directory=donnees, base_cache_directory=donnees + "/cache")
contexte = WebKit2.WebContext.new_with_website_data_manager(gestionnaire)
contenu = WebKit2.UserContentManager()
contenu.register_script_message_handler("rapport")
resultat = {}


def recu(_contenu, message):
    valeur = message.get_js_value() if hasattr(message, "get_js_value") else message
    resultat["texte"] = valeur.to_string()
    Gtk.main_quit()


contenu.connect("script-message-received::rapport", recu)
vue = WebKit2.WebView(web_context=contexte, user_content_manager=contenu)
# The report goes through the message handler, errors included, so a failure ends the run too.
script = (
    "Promise.resolve().then(async () => JSON.stringify({ valeur: await (" + expression + ") }))"
    ".catch((e) => JSON.stringify({ erreur: String(e && e.stack || e) }))"
    ".then((t) => window.webkit.messageHandlers.rapport.postMessage(t))"
)


def charge(_vue, evenement):
    if evenement == WebKit2.LoadEvent.FINISHED:
        vue.evaluate_javascript(script, -1, None, None, None, None, None)


vue.connect("load-changed", charge)
fenetre = Gtk.Window(default_width=800, default_height=600)
fenetre.add(vue)
fenetre.show_all()
vue.load_uri(f"http://127.0.0.1:{serveur.server_address[1]}/index.html")
GLib.timeout_add_seconds(600, Gtk.main_quit)
Gtk.main()
serveur.shutdown()
rapport = json.loads(resultat.get("texte", '{"erreur": "no report within 600 s"}'))
if "erreur" in rapport:
    sys.exit("page_webkit: " + rapport["erreur"])
print(json.dumps(rapport["valeur"]))

/*
 * Builds the script the page runs to post commands to the host, sorts posted messages by peeking
 * at the command name in their first bytes, and runs a message by parsing it in full. The sorting
 * helpers read only the exact prefix the page script writes, so they never parse JSON.
 * traiterMessagePont does its own full checks, so a message the helpers misread is still validated
 * there.
 */
#include "window/pont.hpp"

namespace mirelo {

std::string scriptPont() {
  // The handler name is spliced between two raw strings into a JavaScript string literal, so it
  // must hold no double quote. Null or undefined args become {}, and a rejected post becomes an
  // Error carrying the rejection's text.
  return std::string(R"JS((() => {
  const gestionnaire = window.webkit.messageHandlers[")JS") +
         nomGestionnairePont + R"JS("];
  async function invoke(cmd, args) {
    let reponse;
    try {
      reponse = await gestionnaire.postMessage(JSON.stringify({ cmd: String(cmd), args: args ?? {} }));
    } catch (e) {
      throw new Error(typeof e === 'string' ? e : String(e?.message ?? e));
    }
    return JSON.parse(reponse);
  }
  window.__MIRELO__ = { core: { invoke } };
})();
)JS";
}

namespace {

// The command's name when the message starts as the page script writes it, else empty.
std::string_view nomEnTete(std::string_view message) {
  // Matches only the compact form JSON.stringify gives when "cmd" is the first key. For example,
  // {"cmd":"x_wifi","args":{}} yields "x_wifi", while a space after the colon yields an empty
  // name.
  constexpr std::string_view debut = R"({"cmd":")";
  if (!message.starts_with(debut)) return {};
  message.remove_prefix(debut.size());
  // The name ends at the first quote, so an escaped quote inside it cuts the name short. With no
  // closing quote the result is empty, and empty matches no command.
  const std::size_t fin = message.find('"');
  return fin == std::string_view::npos ? std::string_view() : message.substr(0, fin);
}

}  // namespace

bool estCommandeWifi(std::string_view message) { return nomEnTete(message).ends_with("_wifi"); }

bool estCommandeCalcul(std::string_view message) { return nomEnTete(message) == "pbkdf2_sha256"; }

bool estCommandeOuverture(std::string_view message) {
  const std::string_view nom = nomEnTete(message);
  return nom == "ouvrir_fichier_local" || nom == "ouvrir_url_externe";
}

ResultatCommande traiterMessagePont(std::string_view message, ContexteCommandes& commandes,
                                    const OptionsFenetre& options, ControleFenetre& fenetre) {
  // Parsing is told not to throw, so text that is not JSON becomes a discarded value and fails the
  // is_object test below.
  const auto demande = nlohmann::json::parse(message, nullptr, false);
  if (!demande.is_object() || !demande.contains("cmd") || !demande["cmd"].is_string())
    return ResultatCommande::echec("Message du pont invalide");
  const std::string nom = demande["cmd"];
  // A missing "args" and an explicit null both become an empty object. An array, string or number
  // is refused.
  nlohmann::json args = demande.value("args", nlohmann::json(nullptr));
  if (args.is_null()) args = nlohmann::json::object();
  if (!args.is_object()) return ResultatCommande::echec("Message du pont invalide");

  // A test-only command shadows a table command of the same name. Only its exceptions are turned
  // into a failure carrying their text here.
  if (const auto essai = options.commandesEssai.find(nom); essai != options.commandesEssai.end()) {
    try {
      return essai->second(args, fenetre);
    } catch (const std::exception& e) {
      return ResultatCommande::echec(e.what());
    }
  }
  return invoquer(nom, args, commandes);
}

}  // namespace mirelo

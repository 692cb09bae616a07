/*
 * Maps each command name the page can call to a handler and the arguments it needs. invoquer finds
 * the entry by exact name, treats null arguments as an empty object, checks that each declared
 * argument is present with the right JSON type, then runs the handler. Every failure, including an
 * exception thrown by a handler, comes back as a failed ResultatCommande whose message begins with
 * the command's name. Keys that are not declared reach the handler unchecked. The table is built
 * once, on first use.
 */
#include "bridge/commandes.hpp"

#include <algorithm>
#include <exception>

#include "bridge/fichiers.hpp"
#include "bridge/liens.hpp"
#include "bridge/notifications.hpp"
#include "bridge/pbkdf2.hpp"
#include "bridge/wifi.hpp"

namespace mirelo {

namespace {

// Parsed JSON holds non-negative integers as unsigned, values built in C++ as signed.
bool entierJusqua(const nlohmann::json& valeur, std::uint64_t max) {
  // Example: a parsed 70000 is unsigned and fails the 16-bit bound; a -1 built in C++ is signed
  // and fails the sign test.
  if (valeur.is_number_unsigned()) return valeur.get<std::uint64_t>() <= max;
  return valeur.is_number_integer() && valeur.get<std::int64_t>() >= 0 &&
         static_cast<std::uint64_t>(valeur.get<std::int64_t>()) <= max;
}

bool typeConforme(const nlohmann::json& valeur, TypeArgument type) {
  switch (type) {
    // Types must match exactly: the text "5" is not an integer, 1 is not a boolean, and 5.0 is a
    // float, so it passes neither integer type.
    case TypeArgument::Texte: return valeur.is_string();
    case TypeArgument::Booleen: return valeur.is_boolean();
    case TypeArgument::Entier16: return entierJusqua(valeur, 65535);
    case TypeArgument::Entier32: return entierJusqua(valeur, 4294967295);
  }
  // Reached only by a value outside the enumeration.
  return false;
}

// For example "Commande ouvrir_url_externe : ".
std::string prefixe(std::string_view nom) { return "Commande " + std::string(nom) + " : "; }

}  // namespace

const std::vector<Commande>& tableCommandes() {
  // Built once on first call, with initialization that C++ makes thread-safe, and kept for the
  // life of the program.
  static const std::vector<Commande> table = {
      {"enregistrer_fichier_local",
       {{"dossierApp", TypeArgument::Texte},
        {"nomFichier", TypeArgument::Texte},
        {"contenuBase64", TypeArgument::Texte},
        {"ouvrirApres", TypeArgument::Booleen}},
       [](const nlohmann::json& args, ContexteCommandes&) {
         // get_ref and get rely on invoquer having checked each declared key's type before the
         // handler runs; get_ref also avoids copying the strings.
         return enregistrerFichierLocal(args.at("dossierApp").get_ref<const std::string&>(),
                                        args.at("nomFichier").get_ref<const std::string&>(),
                                        args.at("contenuBase64").get_ref<const std::string&>(),
                                        args.at("ouvrirApres").get<bool>());
       }},
      {"ouvrir_fichier_local",
       {{"dossierApp", TypeArgument::Texte}, {"nomFichier", TypeArgument::Texte}},
       [](const nlohmann::json& args, ContexteCommandes&) {
         return ouvrirFichierLocal(args.at("dossierApp").get_ref<const std::string&>(),
                                   args.at("nomFichier").get_ref<const std::string&>());
       }},
      {"elaguer_sauvegardes_auto",
       {{"dossierApp", TypeArgument::Texte}, {"garder", TypeArgument::Entier16}},
       [](const nlohmann::json& args, ContexteCommandes&) {
         // Entier16 limits garder to 0–65535, which fits in an int.
         return elaguerSauvegardesAuto(args.at("dossierApp").get_ref<const std::string&>(), args.at("garder").get<int>());
       }},
      {"ouvrir_url_externe",
       {{"url", TypeArgument::Texte}},
       [](const nlohmann::json& args, ContexteCommandes&) {
         return ouvrirUrlExterne(args.at("url").get_ref<const std::string&>());
       }},
      {"pbkdf2_sha256",
       {{"secret", TypeArgument::Texte}, {"selHex", TypeArgument::Texte}, {"iterations", TypeArgument::Entier32}},
       [](const nlohmann::json& args, ContexteCommandes&) {
         // iterations has passed the Entier32 check, so it is at most 4294967295.
         return pbkdf2Sha256Commande(args.at("secret").get_ref<const std::string&>(),
                                     args.at("selHex").get_ref<const std::string&>(),
                                     args.at("iterations").get<std::uint64_t>());
       }},
      {"notifier_echeances",
       {{"texte", TypeArgument::Texte}},
       [](const nlohmann::json& args, ContexteCommandes& ctx) {
         return notifierEcheancesCommande(ctx, args.at("texte").get_ref<const std::string&>());
       }},
      {"demarrer_serveur_wifi",
       {{"port", TypeArgument::Entier16}, {"snapshotJson", TypeArgument::Texte}},
       [](const nlohmann::json& args, ContexteCommandes& ctx) {
         // The Entier16 check makes the conversion to uint16_t exact.
         return demarrerServeurWifiCommande(ctx, args.at("port").get<std::uint16_t>(),
                                            args.at("snapshotJson").get_ref<const std::string&>());
       }},
      {"arreter_serveur_wifi", {}, [](const nlohmann::json&, ContexteCommandes& ctx) {
         return arreterServeurWifiCommande(ctx);
       }},
      {"etat_serveur_wifi", {}, [](const nlohmann::json&, ContexteCommandes& ctx) {
         return etatServeurWifiCommande(ctx);
       }},
      {"maj_snapshot_wifi",
       {{"snapshotJson", TypeArgument::Texte}},
       [](const nlohmann::json& args, ContexteCommandes& ctx) {
         return majSnapshotWifiCommande(ctx, args.at("snapshotJson").get_ref<const std::string&>());
       }},
      {"maj_fiches_wifi",
       {{"deltaJson", TypeArgument::Texte}},
       [](const nlohmann::json& args, ContexteCommandes& ctx) {
         return majFichesWifiCommande(ctx, args.at("deltaJson").get_ref<const std::string&>());
       }},
      // `acquitter` is optional: a page that does not send it acknowledges nothing.
      {"tirer_mutations_wifi", {}, [](const nlohmann::json& args, ContexteCommandes& ctx) {
         // acquitter is not declared, so it is checked here. Only an integer held as unsigned (a
         // non-negative parsed value) is accepted; negative, fractional or text values are
         // refused.
         const auto acquitter = args.find("acquitter");
         if (acquitter == args.end() || acquitter->is_null()) return tirerMutationsWifiCommande(ctx, std::nullopt);
         if (!acquitter->is_number_unsigned())
           return ResultatCommande::echec(prefixe("tirer_mutations_wifi") +
                                          "argument « acquitter » manquant ou invalide");
         return tirerMutationsWifiCommande(ctx, acquitter->get<std::uint64_t>());
       }},
      {"revoquer_session_wifi",
       {{"token", TypeArgument::Texte}},
       [](const nlohmann::json& args, ContexteCommandes& ctx) {
         return revoquerSessionWifiCommande(ctx, args.at("token").get_ref<const std::string&>());
       }},
      {"journal_serveur_wifi", {}, [](const nlohmann::json&, ContexteCommandes& ctx) {
         return journalServeurWifiCommande(ctx);
       }},
  };
  return table;
}

ResultatCommande invoquer(std::string_view nom, const nlohmann::json& args, ContexteCommandes& ctx) {
  return invoquer(tableCommandes(), nom, args, ctx);
}

ResultatCommande invoquer(const std::vector<Commande>& table, std::string_view nom, const nlohmann::json& args,
                          ContexteCommandes& ctx) {
  // The first entry with exactly this name is used.
  const auto commande = std::find_if(table.begin(), table.end(), [&](const Commande& c) { return c.nom == nom; });
  if (commande == table.end()) return ResultatCommande::echec("Commande inconnue : " + std::string(nom));

  // A call without arguments may arrive as null; anything else must be an object.
  const nlohmann::json vide = nlohmann::json::object();
  // vide outlives the handler call, so the reference stays valid for it.
  const nlohmann::json& arguments = args.is_null() ? vide : args;
  // Arrays, strings, numbers and booleans are refused as argument sets.
  if (!arguments.is_object()) return ResultatCommande::echec(prefixe(nom) + "les arguments doivent former un objet");
  // Arguments are checked in declared order, so the message names the first one that is wrong.
  for (const auto& attendu : commande->arguments) {
    const auto it = arguments.find(attendu.cle);
    if (it == arguments.end() || !typeConforme(*it, attendu.type))
      return ResultatCommande::echec(prefixe(nom) + "argument « " + attendu.cle + " » manquant ou invalide");
  }

  // Exceptions are turned into failures, so the caller always receives a ResultatCommande.
  try {
    return commande->gestionnaire(arguments, ctx);
  } catch (const std::exception& e) {
    return ResultatCommande::echec(prefixe(nom) + "erreur interne : " + e.what());
  } catch (...) {
    // Exceptions not derived from std::exception carry no message, so only the generic text is
    // given.
    return ResultatCommande::echec(prefixe(nom) + "erreur interne");
  }
}

}  // namespace mirelo

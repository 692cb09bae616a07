// The host command table: command name -> handler(args, context) -> value or
// French error text. The window adapter and the test host use the same table.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/actifs.hpp"
#include "lan/etat_serveur_wifi.hpp"
#include "lan/serveur_wifi.hpp"

namespace mirelo {

// What a command may reach besides its arguments.
struct ContexteCommandes {
  RuntimeWifi runtime;
  TableActifs actifs;
  EnvironnementWifi environnementWifi = environnementWifiSysteme();  // tests inject their own
  // Shows one system notification with this text: nullopt once handed to the desktop's
  // notification service, else why not. Set by the window (and the test host); empty
  // where there is no desktop to notify.
  std::function<std::optional<std::string>(const std::string& texte)> notifier = nullptr;
};

// Errors are values: either `ok` with `valeur`, or not ok with `erreur`.
struct ResultatCommande {
  bool ok = true;
  nlohmann::json valeur = nullptr;
  std::string erreur;

  static ResultatCommande succes(nlohmann::json v) { return {true, std::move(v), {}}; }
  static ResultatCommande echec(std::string texte) { return {false, nullptr, std::move(texte)}; }
};

enum class TypeArgument { Texte, Booleen, Entier16, Entier32 };  // integers: non-negative

struct ArgumentAttendu {
  std::string cle;
  TypeArgument type;
};

struct Commande {
  std::string nom;
  std::vector<ArgumentAttendu> arguments;  // checked before the handler runs
  std::function<ResultatCommande(const nlohmann::json& args, ContexteCommandes& ctx)> gestionnaire;
};

const std::vector<Commande>& tableCommandes();

// Checks the arguments against the table, then runs the handler. Never throws.
ResultatCommande invoquer(std::string_view nom, const nlohmann::json& args, ContexteCommandes& ctx);

// The same over another table (tests).
ResultatCommande invoquer(const std::vector<Commande>& table, std::string_view nom, const nlohmann::json& args,
                          ContexteCommandes& ctx);

}  // namespace mirelo

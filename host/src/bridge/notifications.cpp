#include "bridge/notifications.hpp"

namespace mirelo {

std::optional<std::string> refusTexteNotification(std::string_view texte) {
  std::size_t caracteres = 0;
  bool visible = false;
  for (const char octet : texte) {
    const auto c = static_cast<unsigned char>(octet);
    // One line on the desktop: a control character could break it or hide part of it.
    if (c < 0x20 || c == 0x7f) return "texte de la notification sur une seule ligne, sans caractère de contrôle";
    if ((c & 0xc0) != 0x80) ++caracteres;  // UTF-8 continuation bytes are not counted
    if (c != ' ') visible = true;
  }
  if (!visible) return "texte de la notification vide";
  if (caracteres > longueurMaxNotification)
    return "texte de la notification trop long (" + std::to_string(longueurMaxNotification) + " caractères au plus)";
  return std::nullopt;
}

ResultatCommande notifierEcheancesCommande(ContexteCommandes& ctx, const std::string& texte) {
  if (const auto refus = refusTexteNotification(texte))
    return ResultatCommande::echec("Commande notifier_echeances : " + *refus);
  if (!ctx.notifier) return ResultatCommande::echec("Notifications du bureau indisponibles sur cet appareil");
  if (const auto erreur = ctx.notifier(texte)) return ResultatCommande::echec(*erreur);
  return ResultatCommande::succes(true);
}

}  // namespace mirelo

// State of the LAN sharing server, one per process, kept for the life of the
// process (stopping the server does not clear it).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "lan/journal_serveur_wifi.hpp"
#include "lan/tables_wifi.hpp"

namespace mirelo {

// Collaborators' operations applied since the state file was last written, with what
// each changed: when the file cannot be written, all of them are taken back.
struct OperationsNonEcrites {
  std::size_t mutations = 0;                    // pending operations before the first
  std::vector<std::string> applied_op_uuids;    // before the first
  std::uint64_t revision = 0, octets_donnees = 0;
  std::optional<std::vector<nlohmann::ordered_json>> tombstones;  // before the first change of them
  struct Table {
    std::string nom;
    bool absente = false;                  // created by the operation
    std::optional<TableTexte> avant;        // the whole table, when the operation did more than one record
    std::size_t position = 0;               // else the record replaced or appended
    std::optional<FicheTexte> ancienne;     // replaced: what it was
  };
  std::vector<Table> tables;  // in the order applied
};

// An accepted operation with its compact JSON text, written once when it is accepted: the
// state file, written again for every group of operations, copies the texts of all those
// waiting for the owner's pull instead of writing each tree out again.
struct OperationRetenue {
  nlohmann::ordered_json valeur;
  std::string texte;

  explicit OperationRetenue(nlohmann::ordered_json operation)
      : valeur(std::move(operation)),
        texte(valeur.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)) {}
  bool operator==(const OperationRetenue& autre) const { return valeur == autre.valeur; }
};
// A list of them converts to a JSON array of the operations (a pull answer).
inline void to_json(nlohmann::ordered_json& j, const OperationRetenue& operation) { j = operation.valeur; }

// A deflate stream shared by many gzip answers, with the CRC-32 and length of what it holds.
struct DeflatePartage {
  TextePartage octets;
  std::uint32_t crc = 0;
  std::uint64_t longueur = 0;
};

// The snapshot answer's parts that all accounts share, at one revision. Taken under the state
// lock as references to the kept texts (cheap); written out and compressed without the lock,
// once, by the first poll that needs them, while the other polls of the revision wait for it.
// Every change of the structure, the tables or the tombstones raises the revision.
struct SnapshotRevision {
  std::uint64_t revision = 0;
  std::string structure;      // JSON text
  TablesFigees tables;
  std::string finTombstones;  // `,"tombstones":[…]}`, the end of the answer

  std::mutex ecriture;  // held while the texts below are written out
  std::optional<TextePartage> texteTables, texteFin;
  std::mutex compression;  // held while the shared part is compressed
  bool compressionFaite = false;
  std::optional<DeflatePartage> gzip;  // nullopt after a failure: answers go uncompressed
};

struct EtatServeurWifi {
  std::string app_nom = "MIRELO";
  std::string app_version = "1.2.0";
  std::string identifiant_paquet = "com.mirelo.app";
  std::vector<nlohmann::ordered_json> comptes;
  std::vector<nlohmann::ordered_json> invitations;
  std::vector<nlohmann::ordered_json> tombstones;
  std::vector<nlohmann::ordered_json> sessions;
  // Accepted operations the owner has not acknowledged yet, oldest first. They are numbered
  // without gaps: the first is number `mutations_acquittees` + 1. A pull hands all of them and
  // names the last one's number; a later pull acknowledging that number drops them.
  std::vector<OperationRetenue> mutations;
  std::uint64_t mutations_acquittees = 0;
  // The number of the last operation a pull handed (memory only). A snapshot the owner pushes
  // after a pull holds the operations handed: only the later ones are applied again over it.
  std::uint64_t mutations_remises = 0;
  std::vector<std::string> applied_op_uuids;
  std::string ip = "127.0.0.1";
  nlohmann::ordered_json structure = nullptr;
  TablesWifi tables;
  std::uint64_t revision = 0;
  std::uint16_t port = 47820;
  bool comptes_modifies = false;
  bool invitations_modifiees = false;
  // Set by the first start: from then on the pending operations in memory are newer than the file's.
  bool operations_fichier_reprises = false;
  // Estimated size of the server's copy of the data: the text of the last push plus the
  // records upserted since. Collaborators' upserts stop at a cap (see api_wifi.cpp).
  std::uint64_t octets_donnees = 0;

  // The snapshot answer's parts all accounts share, for the current revision, and the epoch
  // that names this process's revisions in entity tags (a restarted server may count them again).
  struct TexteSnapshot {
    std::shared_ptr<SnapshotRevision> courant;
    std::string epoque;
  } texteSnapshot;

  using OperationsNonEcrites = mirelo::OperationsNonEcrites;
  std::optional<OperationsNonEcrites> nonEcrites;

  // Ids of the accounts whose first access the owner has not pulled yet: their
  // salt, digests and `premier_acces` here are newer than in the owner's pushes.
  std::vector<std::string> premiers_acces_non_tires;

  // A refusal that may repeat many times a second is noted at most once a minute,
  // with the number refused since the last note.
  struct Signalement {
    std::uint64_t dernierMs = 0;    // when it was last noted, 0: never
    std::uint64_t nonSignales = 0;  // refused since then
  };

  // Failed guesses, kept in memory only (a restart of the server forgets them).
  struct Tentatives {
    struct ParCompte {  // one account from one address
      std::uint32_t echecs = 0;
      std::uint64_t bloqueJusquaMs = 0;
      std::uint64_t dernierEchecMs = 0;
    };
    struct ParAdresse {
      std::vector<std::uint64_t> codesFauxMs;  // wrong invitation codes within the window
      std::uint64_t bloqueJusquaMs = 0;
    };
    struct ComptesEchoues {
      std::map<std::string, std::uint64_t> dernierEchecMs;  // by account, within the window
      std::uint64_t bloqueJusquaMs = 0;
    };
    // Salt reads and logins with an unknown identifier, limited per address as a token
    // bucket kept as the time it is full again (see tentatives_wifi.cpp).
    struct Seau {
      std::uint64_t pleinAMs = 0;  // 0: full
      Signalement refus;
    };
    // By (lower-cased identifier, address): a stranger's failures lock out only the stranger.
    std::map<std::pair<std::string, std::string>, ParCompte> logins;
    std::map<std::string, ComptesEchoues> comptesParAdresse;  // the accounts each address failed on
    std::map<std::string, ParAdresse> adhesions;              // by peer address
    std::map<std::string, Seau> demandes;                     // by peer address
  } tentatives;
  Signalement nonEnregistrees;  // operations refused because the state file could not be written
};

// The state with its single lock, shared between the command side and the
// server threads like the listener's flags below.
struct OperationEnFile;
struct EtatPartage {
  std::mutex verrou;
  EtatServeurWifi etat;
  // Collaborators' operations waiting for the state: the thread that takes them applies all
  // of them and writes the state file once, while the next ones queue for its next write (lan/routage.cpp).
  struct FileOperations {
    std::mutex verrou;  // never held while waiting for the state lock
    std::vector<std::shared_ptr<OperationEnFile>> enAttente;
    bool enCours = false;  // a thread is taking them
  } operations;
  // Events the owner sees on the team screen; noted from any thread, with or without the state lock.
  JournalServeurWifi journal;
};

// The running flag and what a start needs to know of earlier listeners.
struct EcouteWifi {
  std::atomic<bool> enMarche{false};
  // Raised by each start: a listener of an older start ends even when a quick
  // stop and start has set the flag again.
  std::atomic<std::uint64_t> generation{0};
  // Listening sockets not closed yet; a start waits for them so that it can
  // take the same port again.
  std::atomic<int> socketsOuverts{0};
};

struct RuntimeWifi {
  std::shared_ptr<EtatPartage> etat = std::make_shared<EtatPartage>();
  std::shared_ptr<EcouteWifi> ecoute = std::make_shared<EcouteWifi>();
};

}  // namespace mirelo

// Asset lookup as the LAN server does it for the main script: table search plus
// Brotli decoding of the whole file, per request.
#include <benchmark/benchmark.h>

#include "assets/actifs.hpp"

namespace {

// The largest script under /assets/ of the embedded table.
const mirelo::Actif* scriptPrincipal() {
  const mirelo::Actif* choisi = nullptr;
  for (const auto& a : mirelo::tableActifsEmbarquee())
    if (a.cle.starts_with("/assets/") && a.cle.ends_with(".js") && (!choisi || a.taille > choisi->taille))
      choisi = &a;
  return choisi;
}

void asset_lookup_main_script(benchmark::State& state) {
  const mirelo::Actif* script = scriptPrincipal();
  if (!script) {
    state.SkipWithError("no script under /assets/ in the table");
    return;
  }
  std::size_t octets = 0;
  for (auto _ : state) {
    auto reponse = mirelo::chercherActif(mirelo::tableActifsEmbarquee(), script->cle, std::nullopt);
    octets = reponse ? reponse->corps.size() : 0;
    benchmark::DoNotOptimize(reponse);
  }
  state.counters["req_par_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["octets"] = static_cast<double>(octets);
  state.counters["octets_compresses"] = static_cast<double>(script->taille);
}
BENCHMARK(asset_lookup_main_script)->UseRealTime();

}  // namespace

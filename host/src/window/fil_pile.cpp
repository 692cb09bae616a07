/*
 * Runs a job on a POSIX thread created with the requested stack size, then joins it, so the caller
 * blocks until the job ends.
 */
#include "window/fil_pile.hpp"

#include <pthread.h>

namespace mirelo {

namespace {

void* lancerTravail(void* travail) {
  (*static_cast<const std::function<void()>*>(travail))();
  return nullptr;
}

}  // namespace

bool executerSurFilAvecPile(std::size_t octets, const std::function<void()>& travail) {
  pthread_attr_t attributs;
  if (pthread_attr_init(&attributs) != 0) return false;
  pthread_t fil;
  const bool cree = pthread_attr_setstacksize(&attributs, octets) == 0 &&
                    pthread_create(&fil, &attributs, lancerTravail,
                                   const_cast<std::function<void()>*>(&travail)) == 0;
  pthread_attr_destroy(&attributs);
  if (!cree) return false;
  // Joining keeps `travail`, which is passed by address, alive for the thread's whole run.
  pthread_join(fil, nullptr);
  return true;
}

}  // namespace mirelo

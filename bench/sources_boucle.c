// Preloaded into wrk by bench/lan.sh: each new TCP connection to 127.0.0.1 leaves from one of
// 127.0.0.2 to 127.0.0.9 in turn, as if eight devices shared the load. The LAN server keeps at
// most 16 connections per peer address, so 64 connections from one address would measure
// that limit rather than the serving.
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

static unsigned suivante;

int connect(int s, const struct sockaddr* adresse, socklen_t longueur) {
  static int (*connecter)(int, const struct sockaddr*, socklen_t);
  if (!connecter) connecter = (int (*)(int, const struct sockaddr*, socklen_t))dlsym(RTLD_NEXT, "connect");
  if (adresse->sa_family == AF_INET) {
    struct sockaddr_in source = {0};
    source.sin_family = AF_INET;
    source.sin_addr.s_addr = htonl(0x7f000002u + suivante++ % 8);
    bind(s, (const struct sockaddr*)&source, sizeof source);
  }
  return connecter(s, adresse, longueur);
}

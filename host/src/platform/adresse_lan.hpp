// The address of this computer on the local network, shown to the owner in the
// join link. Found by "connecting" UDP sockets to usual gateway addresses: a UDP
// connect sends nothing, it only makes the system choose the route and the local
// address. IPv4 only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mirelo::plateforme {

struct AdresseSonde {
  std::array<std::uint8_t, 4> ip;
  std::uint16_t port;
};

// Home routers, the Windows and Android hotspot gateways, two private ranges,
// then a public address as a last resort; tried in this order.
inline constexpr std::array<AdresseSonde, 7> adressesSondeLan{{
    {{192, 168, 1, 1}, 80},
    {{192, 168, 0, 1}, 80},
    {{192, 168, 137, 1}, 80},
    {{192, 168, 43, 1}, 80},
    {{10, 0, 0, 1}, 80},
    {{172, 16, 0, 1}, 80},
    {{8, 8, 8, 8}, 80},
}};

inline constexpr std::string_view adresseBouclage = "127.0.0.1";

// A local address worth showing: not loopback (127.x), not 0.0.0.0, not link-local (169.254.x).
bool adresseLanAcceptee(const std::array<std::uint8_t, 4>& ip);

std::string texteIpv4(const std::array<std::uint8_t, 4>& ip);

// The first accepted local address over the probes, in dotted decimal; "127.0.0.1" when none.
std::string sonderAdresseLan();

}  // namespace mirelo::plateforme

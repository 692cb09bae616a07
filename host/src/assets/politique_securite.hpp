// Content security policies of the application page. The window sends the first
// one as a header; index.html carries the second in its meta element (keep both
// in step with assets/index.html). Both apply.
//
// No inline script and no eval, so markup or text that slips into the page
// cannot run code; the other sources are as the default's. Inline styles stay
// allowed: components and printed documents set style attributes.
#pragma once

namespace mirelo {

// connect-src: the page itself, the maker's site (same origins as
// reglages::prefixeSiteFabricant), the bridge and asset pseudo-hosts, loopback.
inline constexpr const char* politiqueSecuriteFenetre =
    "default-src 'self' data: blob:; "
    "script-src 'self' data: blob:; "
    "style-src 'self' 'unsafe-inline' data: blob:; "
    "img-src 'self' data: blob:; "
    "font-src 'self' data:; "
    "connect-src 'self' https://mirelo.app https://www.mirelo.app ipc: http://ipc.localhost https://ipc.localhost "
    "http://asset.localhost https://asset.localhost http://127.0.0.1:* http://localhost:*";

inline constexpr const char* politiqueSecuriteDocument =
    "default-src 'self' data: blob:; "
    "script-src 'self' data: blob:; "
    "style-src 'self' 'unsafe-inline' data: blob:; "
    "img-src 'self' data: blob:; "
    "font-src 'self' data:; "
    "connect-src 'self' https://mirelo.app https://www.mirelo.app http://127.0.0.1:* ws://127.0.0.1:* "
    "http://localhost:* ws://localhost:* ipc: http://ipc.localhost https://ipc.localhost http://asset.localhost "
    "https://asset.localhost";

}  // namespace mirelo

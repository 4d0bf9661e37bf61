#pragma once
// The UDP transport: IPv4 socket addresses from "host" or "host:port", one
// non-blocking datagram socket, single datagrams in and out, and the last
// socket failure as a short symbolic text ("ECONNREFUSED") for messages.
//
// The game's network client and the race server both sit on this. It keeps
// no connection state: callers own their socket handles and addresses.
// Failures come back as the result (0 or -1) plus last_socket_error(); nothing
// here prints.
#include <cstddef>
#include <cstdint>
#include <string>

namespace rv {

constexpr int kNoSocket = -1;

// A peer address: the first 16 bytes of address hold an IPv4 socket address
// (family, port and address in network order, 8 zero bytes); length is the
// number of meaningful bytes (16). Cleared to zero before it is filled.
struct SocketAddress {
  int32_t length = 0;
  uint8_t address[32] = {};
};

// Resolves "host" (default_port) or "host:port", splitting at the last colon.
// A port text that does not read as a number leaves the whole name, colon
// included, as the host, which then fails to resolve; so does a port outside
// 0..65535. 1 when the name resolved.
int net_resolve(SocketAddress* out, const char* name, int default_port);

// An IPv4 datagram socket in non-blocking mode, or kNoSocket.
int net_open_socket();
// Binds socket to port on every local IPv4 address (a server's socket; 0 lets
// the system choose). 1 on success.
int net_bind(int socket, int port);
// The local port socket is bound to, or -1.
int net_local_port(int socket);

// One datagram to `to`: bytes sent, or -1.
int net_send_to(int socket, const void* bytes, size_t count, const SocketAddress& to);
// One waiting datagram into buffer: its size (a longer datagram is cut to
// capacity), or -1 when nothing waits (last_socket_error() stays none) or the
// receive failed.
int net_receive_from(int socket, void* buffer, size_t capacity, SocketAddress* from);
// Waits up to seconds for a datagram to arrive on socket (0: only looks).
// True when one is waiting; a signal ends the wait early with false.
bool net_wait_readable(int socket, double seconds);
int net_close(int socket);
// Nothing to stop on POSIX systems; kept so both ends can shut down the same way.
void net_cleanup();

// Sets last_socket_error() from errno: none for the would-block and
// interrupted cases, which are not errors.
void net_error_text();
// The text of the most recent failure of a call above, or null (none). Points
// at constant text or one static buffer; read it right after the call.
const char* last_socket_error();
// The symbolic name for an errno value ("ECONNRESET"), or its decimal digits
// for a value the system does not name; null for would-block and interrupted.
const char* socket_error_name(int code);

// Address helpers.
bool same_address(const SocketAddress& a, const SocketAddress& b);
// Host byte order IPv4 address and port of an address made by this module.
uint32_t address_ipv4(const SocketAddress& a);
int address_port(const SocketAddress& a);
// "a.b.c.d:port".
std::string address_text(const SocketAddress& a);
// An IPv4 address from host-order parts (tests, fuzzing).
SocketAddress make_address(uint32_t ipv4, int port);

}  // namespace rv

#include "net/udp.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace rv {
namespace {

const char* g_last_error = nullptr;
char g_number_text[16];

const char* gai_error_name(int code) {
  switch (code) {
    case EAI_AGAIN:
      return "EAI_AGAIN";
    case EAI_BADFLAGS:
      return "EAI_BADFLAGS";
    case EAI_FAIL:
      return "EAI_FAIL";
    case EAI_FAMILY:
      return "EAI_FAMILY";
    case EAI_MEMORY:
      return "EAI_MEMORY";
    case EAI_NONAME:
      return "EAI_NONAME";
    case EAI_SERVICE:
      return "EAI_SERVICE";
    case EAI_SOCKTYPE:
      return "EAI_SOCKTYPE";
    case EAI_SYSTEM:
      return socket_error_name(errno);
    default:
      return "EAI_FAIL";
  }
}

sockaddr_in* as_inet(SocketAddress& a) {
  static_assert(sizeof(sockaddr_in) <= sizeof(SocketAddress::address));
  return reinterpret_cast<sockaddr_in*>(a.address);
}
const sockaddr_in* as_inet(const SocketAddress& a) {
  return reinterpret_cast<const sockaddr_in*>(a.address);
}

}  // namespace

const char* socket_error_name(int code) {
  if (code == EAGAIN || code == EWOULDBLOCK || code == EINTR) return nullptr;
  if (const char* name = strerrorname_np(code)) return name;
  std::snprintf(g_number_text, sizeof g_number_text, "%d", code);
  return g_number_text;
}

void net_error_text() {
  g_last_error = socket_error_name(errno);
}

const char* last_socket_error() {
  return g_last_error;
}

int net_resolve(SocketAddress* out, const char* name, int default_port) {
  g_last_error = nullptr;
  *out = SocketAddress();
  out->length = sizeof(sockaddr_in);
  std::string host = name ? name : "";
  long port = default_port;
  if (const size_t colon = host.rfind(':'); colon != std::string::npos) {
    int given = 0;
    if (std::sscanf(host.c_str() + colon + 1, "%d", &given) == 1) {
      port = given;
      host.resize(colon);
    }
  }
  if (port < 0 || port > 65535) return 0;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found); rc != 0 || !found) {
    g_last_error = gai_error_name(rc);
    return 0;
  }
  sockaddr_in* in = as_inet(*out);
  in->sin_family = AF_INET;
  in->sin_port = htons(static_cast<uint16_t>(port));
  in->sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return 1;
}

int net_open_socket() {
  g_last_error = nullptr;
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (s < 0) {
    net_error_text();
    return kNoSocket;
  }
  const int flags = fcntl(s, F_GETFL, 0);
  if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) {
    net_error_text();
    close(s);
    return kNoSocket;
  }
  return s;
}

int net_bind(int socket, int port) {
  g_last_error = nullptr;
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(static_cast<uint16_t>(port));
  in.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(socket, reinterpret_cast<const sockaddr*>(&in), sizeof in) < 0) {
    net_error_text();
    return 0;
  }
  return 1;
}

int net_local_port(int socket) {
  sockaddr_in in{};
  socklen_t len = sizeof in;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&in), &len) < 0) return -1;
  return ntohs(in.sin_port);
}

int net_send_to(int socket, const void* bytes, size_t count, const SocketAddress& to) {
  g_last_error = nullptr;
  const ssize_t n = sendto(socket, bytes, count, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(to.address),
                           static_cast<socklen_t>(to.length));
  if (n < 0) {
    net_error_text();
    return -1;
  }
  return static_cast<int>(n);
}

int net_receive_from(int socket, void* buffer, size_t capacity, SocketAddress* from) {
  g_last_error = nullptr;
  SocketAddress peer;
  socklen_t len = sizeof(sockaddr_in);
  const ssize_t n = recvfrom(socket, buffer, capacity, 0, reinterpret_cast<sockaddr*>(peer.address), &len);
  if (n < 0) {
    net_error_text();
    return -1;
  }
  peer.length = static_cast<int32_t>(len);
  if (from) *from = peer;
  return static_cast<int>(n);
}

bool net_wait_readable(int socket, double seconds) {
  pollfd p{socket, POLLIN, 0};
  const int ms = seconds <= 0 ? 0 : static_cast<int>(std::ceil(std::min(seconds, 3600.0) * 1000));
  return poll(&p, 1, ms) > 0 && (p.revents & POLLIN);
}

int net_close(int socket) {
  return socket >= 0 ? close(socket) : -1;
}

void net_cleanup() {}

bool same_address(const SocketAddress& a, const SocketAddress& b) {
  return address_ipv4(a) == address_ipv4(b) && address_port(a) == address_port(b);
}

uint32_t address_ipv4(const SocketAddress& a) {
  return ntohl(as_inet(a)->sin_addr.s_addr);
}

int address_port(const SocketAddress& a) {
  return ntohs(as_inet(a)->sin_port);
}

std::string address_text(const SocketAddress& a) {
  const uint32_t ip = address_ipv4(a);
  char text[32];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u:%d", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255,
                address_port(a));
  return text;
}

SocketAddress make_address(uint32_t ipv4, int port) {
  SocketAddress a;
  a.length = sizeof(sockaddr_in);
  sockaddr_in* in = as_inet(a);
  in->sin_family = AF_INET;
  in->sin_port = htons(static_cast<uint16_t>(port));
  in->sin_addr.s_addr = htonl(ipv4);
  return a;
}

}  // namespace rv

// The UDP transport on loopback: name resolution with and without a port,
// datagrams both ways, an empty socket, and the error texts.
#include <errno.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "net/udp.h"

namespace rv {
namespace {

TEST(Udp, ResolvesHostAndPortAtTheLastColon) {
  SocketAddress a;
  ASSERT_EQ(net_resolve(&a, "127.0.0.1:19801", 19800), 1);
  EXPECT_EQ(a.length, 16);
  EXPECT_EQ(address_ipv4(a), 0x7f000001u);
  EXPECT_EQ(address_port(a), 19801);
  ASSERT_EQ(net_resolve(&a, "localhost", 19800), 1);
  EXPECT_EQ(address_port(a), 19800);
  EXPECT_EQ(address_text(a), "127.0.0.1:19800");
  // Without a readable port the whole name, colon included, is the host.
  EXPECT_EQ(net_resolve(&a, "127.0.0.1:", 19800), 0);
  EXPECT_EQ(net_resolve(&a, "127.0.0.1:abc", 19800), 0);
  EXPECT_EQ(net_resolve(&a, "127.0.0.1:70000", 19800), 0);
  // Several colons: the last one splits (the rest does not name a host).
  EXPECT_EQ(net_resolve(&a, "a:b:19801", 19800), 0);
  EXPECT_EQ(net_resolve(&a, "", 19800), 0);
}

TEST(Udp, DatagramsOverLoopback) {
  const int server = net_open_socket();
  const int client = net_open_socket();
  ASSERT_NE(server, kNoSocket);
  ASSERT_NE(client, kNoSocket);
  ASSERT_EQ(net_bind(server, 0), 1);
  const int port = net_local_port(server);
  ASSERT_GT(port, 0);
  // Nothing waiting: -1 and no error text.
  uint8_t buf[1024];
  SocketAddress from;
  EXPECT_EQ(net_receive_from(server, buf, sizeof buf, &from), -1);
  EXPECT_EQ(last_socket_error(), nullptr);
  EXPECT_FALSE(net_wait_readable(server, 0));

  const SocketAddress to = make_address(0x7f000001, port);
  ASSERT_EQ(net_send_to(client, "hello", 5, to), 5);
  EXPECT_TRUE(net_wait_readable(server, 1.0));
  ASSERT_EQ(net_receive_from(server, buf, sizeof buf, &from), 5);
  EXPECT_EQ(std::memcmp(buf, "hello", 5), 0);
  // The reply goes back to where it came from; a longer datagram is cut.
  ASSERT_EQ(net_send_to(server, "0123456789", 10, from), 10);
  ASSERT_TRUE(net_wait_readable(client, 1.0));
  SocketAddress back;
  EXPECT_EQ(net_receive_from(client, buf, 4, &back), 4);
  EXPECT_TRUE(same_address(back, to));
  net_close(server);
  net_close(client);
  net_cleanup();
}

TEST(Udp, ErrorTexts) {
  EXPECT_STREQ(socket_error_name(ECONNREFUSED), "ECONNREFUSED");
  EXPECT_STREQ(socket_error_name(ECONNRESET), "ECONNRESET");
  EXPECT_EQ(socket_error_name(EWOULDBLOCK), nullptr);
  EXPECT_EQ(socket_error_name(EINTR), nullptr);
  EXPECT_STREQ(socket_error_name(12345), "12345");
  // A send on a closed handle fails with its name.
  EXPECT_EQ(net_send_to(-1, "x", 1, make_address(0x7f000001, 9)), -1);
  EXPECT_STREQ(last_socket_error(), "EBADF");
}

}  // namespace
}  // namespace rv

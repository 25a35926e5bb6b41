// TCP over the IPv4 loopback beside the direct C calls: throughput of 64 KiB
// writes (write_all against a send loop, one C reader draining both), and
// rounds of connect, accept and close (the accepted end closes first, so the
// client ports do not pile up in TIME_WAIT).
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include <vesk/net/tcp.hpp>

namespace {

using core::net::ip_addr::IpAddr;
using core::net::ip_addr::Ipv4Addr;
using core::net::socket_addr::SocketAddr;

// The throughput cases each build a Drain, so both senders write into the same kind of socket pair
// while a second thread empties the far end; only the sending side differs. The connect cases run
// client and server on one thread, which works because the kernel completes a connection into the
// listener's queue before accept is called. A failed connect or send aborts the run, so no rate is
// reported from broken sockets.
constexpr size_t CHUNK = 64 * 1024;

// The port arrives in host order and is swapped here. Port 0 asks the kernel to choose a free one,
// so callers must read the real port back with getsockname before connecting.
sockaddr_in c_loopback(u16 port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A connected pair made with C calls, and a thread that reads the server
// end until it closes.
struct Drain {
    int listener = -1, client = -1, server = -1;
    std::thread reader;

    Drain() {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = c_loopback(0);
        socklen_t len = sizeof a;
        // getsockname overwrites `a` with the port the kernel chose; without it the connect below
        // would aim at port 0.
        if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) || listen(listener, 8) ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len))
            abort();
        client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a)) abort();
        server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        // The descriptor is captured by value. recv returns 0 once the client has shut down its
        // sending side, which ends the thread.
        reader = std::thread([fd = server] {
            std::vector<char> buf(CHUNK);
            while (recv(fd, buf.data(), buf.size(), 0) > 0) {
            }
        });
    }
    // The order matters: the shutdown makes recv return 0, the join waits for that, and only then
    // is the descriptor the reader used closed. Joining first would wait forever.
    ~Drain() {
        shutdown(client, SHUT_WR);
        reader.join();
        close(client), close(server), close(listener);
    }
};

void BM_Throughput64K_Library(benchmark::State& s) {
    Drain d;
    vesk::net::tcp::TcpStream stream = vesk::net::tcp::TcpStream::from_raw_fd(d.client);
    std::vector<u8> chunk(CHUNK, 'k');
    for (auto _ : s) {
        if (stream.write_all({chunk.data(), chunk.size()}).is_err()) abort();
    }
    s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * CHUNK));
    // The stream is destroyed before `d`, so it gives the descriptor back here for ~Drain to shut
    // down and close.
    d.client = stream.into_raw_fd();
}

void BM_Throughput64K_C(benchmark::State& s) {
    Drain d;
    std::vector<u8> chunk(CHUNK, 'k');
    for (auto _ : s) {
        size_t done = 0;
        while (done < CHUNK) {
            // send may take only part of the chunk: after 40,000 of 65,536 bytes the next call
            // offers the remaining 25,536. MSG_NOSIGNAL turns a broken connection into an error
            // return instead of SIGPIPE.
            ssize_t n = send(d.client, chunk.data() + done, CHUNK - done, MSG_NOSIGNAL);
            if (n <= 0) abort();
            done += static_cast<size_t>(n);
        }
    }
    s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * CHUNK));
}

void BM_ConnectAcceptClose_Library(benchmark::State& s) {
    auto l = vesk::net::tcp::TcpListener::bind(SocketAddr::new_(IpAddr::V4(Ipv4Addr::new_(127, 0, 0, 1)), 0));
    if (l.is_err()) abort();
    SocketAddr at = l.value().local_addr().value();
    for (auto _ : s) {
        auto c = vesk::net::tcp::TcpStream::connect(at);
        if (c.is_err()) abort();
        {
            // The inner scope destroys the accepted end before `c`, which gives the closing order
            // that the C version spells out.
            auto a = l.value().accept();
            if (a.is_err()) abort();
        }
    }
}

void BM_ConnectAcceptClose_C(benchmark::State& s) {
    int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(l, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = c_loopback(0);
    socklen_t len = sizeof a;
    if (bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) || listen(l, 128) ||
        getsockname(l, reinterpret_cast<sockaddr*>(&a), &len))
        abort();
    for (auto _ : s) {
        int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a)) abort();
        sockaddr_storage peer;
        // accept4 overwrites the length with the size of the peer address, so it is set again each
        // round.
        socklen_t plen = sizeof peer;
        int acc = accept4(l, reinterpret_cast<sockaddr*>(&peer), &plen, SOCK_CLOEXEC);
        if (acc < 0) abort();
        close(acc);
        close(c);
    }
    close(l);
}

}  // namespace

BENCHMARK(BM_Throughput64K_Library)->UseRealTime();
BENCHMARK(BM_Throughput64K_C)->UseRealTime();
// The fixed count makes both versions open the same number of connections.
BENCHMARK(BM_ConnectAcceptClose_Library)->Iterations(10000)->UseRealTime();
BENCHMARK(BM_ConnectAcceptClose_C)->Iterations(10000)->UseRealTime();

// Whether other local clients can stall the service.
// 1. Half-open connections: N connections each send a request line and
//    nothing more, then a legitimate call is timed (goal: with 64 such
//    connections open, it answers in under 2 s). Also shown for 8 and 20
//    connections, the counts that stalled the service when each connection
//    held a worker of a small pool.
// 2. Trickled bodies: two other local users each keep 12 requests open that
//    declare a body and send a byte of it every 4 s (a task without a token,
//    an unsigned upload, resources with a wrong token), opening a new one
//    whenever the service ends one; the owner's call is timed (goal: under
//    2 s). The other users are played from 127.0.0.2 and 127.0.0.3, which
//    the gate is told belong to two other users; the owner calls from
//    127.0.0.1.
//   bench_service_stall [--connections N] [--bodies N] [--seconds S]
#include "KSLocalService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// A connection to the service from `from` (any of 127.0.0.0/8) that has
// sent `bytes`, or -1.
int openConnection(int port, const char *from, const std::string &bytes)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, from, &address.sin_addr);
    const bool bound = bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!bound || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
        || send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Seconds until the call answered, or a negative number when it did not.
double legitimateCall(const KSLocalService &service)
{
    httplib::Client client("127.0.0.1", service.port());
    client.set_read_timeout(120, 0);
    client.set_connection_timeout(60, 0);
    QElapsedTimer clock;
    clock.start();
    const httplib::Result result =
        client.Get("/api/authentications", {{"Authorization", "Bearer " + service.localToken().toStdString()}});
    const double seconds = clock.nsecsElapsed() / 1e9;
    return result && result->status == 200 ? seconds : -1.0;
}

// The worst of five calls, negative when one went unanswered.
double worstOfFive(const KSLocalService &service)
{
    double worst = 0;
    for (int call = 0; call < 5; ++call) {
        const double seconds = legitimateCall(service);
        worst = seconds < 0 || worst < 0 ? -1.0 : std::max(worst, seconds);
    }
    return worst;
}

QString secondsText(double seconds)
{
    return seconds < 0 ? QStringLiteral("NO ANSWER") : QStringLiteral("%1 s").arg(seconds, 0, 'f', 3);
}

// Another local user playing from one address: keeps `count` requests open
// whose bodies trickle a byte every 4 s, and replaces each one the service
// ends. Counts the requests it had to open again.
class BodyTrickler
{
public:
    BodyTrickler(int port, const char *from, int count)
        : m_port(port)
        , m_from(from)
        , m_sockets(size_t(count), -1)
    {
        for (size_t i = 0; i < m_sockets.size(); ++i)
            m_sockets[i] = openConnection(m_port, m_from, head(i));
        m_thread = std::thread([this] { run(); });
    }
    ~BodyTrickler()
    {
        m_stop = true;
        m_thread.join();
        for (const int fd : m_sockets)
            if (fd >= 0)
                close(fd);
    }

    [[nodiscard]] int renewed() const { return m_renewed; }

private:
    static std::string head(size_t i)
    {
        static const char *const heads[] = {
            "POST /api/tasks/person HTTP/1.1\r\n",
            "PUT /cutora-local/images/0123456789abcdef/photo.jpg HTTP/1.1\r\nContent-Type: image/jpeg\r\n",
            "POST /api/resources HTTP/1.1\r\nAuthorization: Bearer 0123456789abcdef0123456789abcdef\r\n",
        };
        return std::string(heads[i % std::size(heads)]) + "Host: 127.0.0.1\r\nContent-Length: 100000\r\n\r\n";
    }

    void run()
    {
        using namespace std::chrono;
        auto nextByte = steady_clock::now() + seconds(4);
        while (!m_stop) {
            std::this_thread::sleep_for(milliseconds(20));
            const bool byteDue = steady_clock::now() >= nextByte;
            if (byteDue)
                nextByte += seconds(4);
            for (size_t i = 0; i < m_sockets.size(); ++i) {
                int &fd = m_sockets[i];
                // Anything heard (a refusal, the end) means this request is over.
                pollfd watched{fd, POLLIN, 0};
                const bool over = fd < 0 || poll(&watched, 1, 0) > 0
                                  || (byteDue && send(fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1);
                if (!over)
                    continue;
                if (fd >= 0)
                    close(fd);
                fd = openConnection(m_port, m_from, head(i));
                ++m_renewed;
            }
        }
    }

    int m_port;
    const char *m_from;
    std::vector<int> m_sockets;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_renewed = 0;
    std::thread m_thread;
};

// The gate's view of who connects: 127.0.0.N (N > 1) is another user.
KSPeerIdentity otherUsersByAddress(int socket)
{
    KSPeerIdentity peer = KSPeerIdentity::of(socket);
    if (peer.address == "127.0.0.2" || peer.address == "127.0.0.3")
        peer.uid = uid_t(50000 + peer.address.back() - '0');
    return peer;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int goalConnections = 64;
    int bodiesPerUser = 12;
    int trickleSeconds = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--connections"))
            goalConnections = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--bodies"))
            bodiesPerUser = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--seconds"))
            trickleSeconds = std::max(1, std::atoi(argv[i + 1]));
    }
    QTemporaryDir home;
    KSLocalService service;
    KSLocalService::Options options;
    options.dataDir = home.filePath(QStringLiteral("service"));
    options.modelDescription = QStringLiteral("none");
    options.connections.identify = otherUsersByAddress;
    if (!service.start(options)) {
        std::fprintf(stderr, "the service did not start: %s\n", qPrintable(service.errorString()));
        return 1;
    }

    bool halfOpenGoalMet = false;
    std::printf("half-open connections   legitimate call answered in (worst of 5)\n");
    const std::string requestLine = "GET /api/authentications HTTP/1.1\r\n";
    for (const int count : {8, 20, goalConnections}) {
        std::vector<int> sockets;
        for (int i = 0; i < count; ++i) {
            const int fd = openConnection(service.port(), "127.0.0.1", requestLine);
            if (fd >= 0)
                sockets.push_back(fd);
        }
        // Every connection has reached the service before the calls.
        for (int wait = 0; wait < 2000 && service.connectionCounts().waiting < int(sockets.size()); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double worst = worstOfFive(service);
        const int stillOpen = service.connectionCounts().open;
        std::printf("%22d   %s (%d connections open after the calls)\n", int(sockets.size()), qPrintable(secondsText(worst)),
                    stillOpen);
        if (count == goalConnections)
            halfOpenGoalMet = worst >= 0 && worst < 2.0 && int(sockets.size()) == count;
        for (const int fd : sockets)
            close(fd);
    }
    std::printf("goal: with %d half-open connections a legitimate call answers in under 2 s: %s\n\n", goalConnections,
                halfOpenGoalMet ? "met" : "NOT met");

    // Other users' bodies: the owner's calls go on for a while as they trickle.
    double worst = 0;
    int renewed = 0;
    {
        BodyTrickler first(service.port(), "127.0.0.2", bodiesPerUser);
        BodyTrickler second(service.port(), "127.0.0.3", bodiesPerUser);
        std::printf("two other users, %d trickled bodies each; the owner's call every second for %d s\n", bodiesPerUser,
                    trickleSeconds);
        QElapsedTimer running;
        running.start();
        while (running.elapsed() < trickleSeconds * 1000LL) {
            const double seconds = legitimateCall(service);
            worst = seconds < 0 || worst < 0 ? -1.0 : std::max(worst, seconds);
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        renewed = first.renewed() + second.renewed();
    }
    const bool bodiesGoalMet = worst >= 0 && worst < 2.0;
    std::printf("owner's call answered in (worst): %s; the other users' requests the service ended: %d\n",
                qPrintable(secondsText(worst)), renewed);
    std::printf("goal: with two other users trickling %d bodies each, the owner's call answers in under 2 s: %s\n",
                bodiesPerUser, bodiesGoalMet ? "met" : "NOT met");
    service.stop();
    return halfOpenGoalMet && bodiesGoalMet ? 0 : 1;
}

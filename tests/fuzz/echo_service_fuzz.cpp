// The Linux echo service's reply reading on arbitrary datagrams. Each input is sent as an ICMP
// message to our own ICMP datagram socket over loopback (its identifier set to the socket's, so
// that the kernel delivers it; the checksum made right), and then one real echo request goes to
// 127.0.0.1. Whatever the injected datagram holds, the call must come back with the reply to
// that request: its very data, in the reply buffer after the head.
//   byte 0: extra bytes of the request (low 6 bits); the rest: the ICMP message injected
// Needs root (raw socket) and ICMP datagram sockets open to the group: run it in a network
// namespace of its own with net.ipv4.ping_group_range open (tests/fuzz/run.sh does).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/fuzz/fuzz_check.h"
#include "platform/echo_service.h"
#include "probes/icmp_message.h"

static EchoHandle Handle;
static int Raw; // sends the injected datagrams
static uint16_t Identifier; // the datagram socket's, network byte order

// The service keeps its socket to itself: find the ICMP datagram socket among our descriptors.
static int FindEchoSocket()
{
    for (int fd = 3; fd < 1024; fd++) {
        int type = 0, protocol = 0;
        socklen_t l = sizeof type;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &l) != 0 || type != SOCK_DGRAM)
            continue;
        l = sizeof protocol;
        if (getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &l) == 0 && protocol == IPPROTO_ICMP)
            return fd;
    }
    return -1;
}

static void SetUp()
{
    Handle = EchoServiceOpen();
    if (Handle == nullptr) {
        fprintf(stderr, "echo_service_fuzz: no ICMP datagram socket (open net.ipv4.ping_group_range)\n");
        exit(2);
    }
    sockaddr_in local{};
    socklen_t l = sizeof local;
    int fd = FindEchoSocket();
    // The kernel picks the identifier at the first send; bind now to learn it.
    local.sin_family = AF_INET;
    if (fd < 0 || bind(fd, (sockaddr*)&local, sizeof local) != 0 || getsockname(fd, (sockaddr*)&local, &l) != 0) {
        fprintf(stderr, "echo_service_fuzz: cannot find the service's socket\n");
        exit(2);
    }
    Identifier = local.sin_port;
    Raw = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (Raw < 0) {
        perror("echo_service_fuzz: raw socket (needs root)");
        exit(2);
    }
    icmp_filter none = {~0u}; // this socket sends only
    setsockopt(Raw, SOL_RAW, ICMP_FILTER, &none, sizeof none);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        SetUp();
        ready = true;
    }
    if (size < 1 || size > 2000)
        return 0;
    unsigned char message[2000] = {};
    size_t length = size - 1 < 8 ? 8 : size - 1;
    memcpy(message, data + 1, size - 1);
    memcpy(message + 4, &Identifier, 2);
    message[2] = message[3] = 0;
    uint16_t sum = InternetChecksum(message, (int)length);
    memcpy(message + 2, &sum, 2);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(Raw, message, length, 0, (sockaddr*)&to, sizeof to);

    static uint32_t counter;
    unsigned char request[12 + 63];
    uint16_t requestSize = (uint16_t)(12 + (data[0] & 63));
    counter++;
    for (int i = 0; i < requestSize; i++)
        request[i] = (unsigned char)(counter * 7 + i);
    const uint32_t replySize = EchoReplyHeadSize + EchoReplySlack + sizeof request;
    unsigned char* reply = new unsigned char[replySize];
    uint32_t r = EchoServiceSend(Handle, htonl(INADDR_LOOPBACK), request, requestSize, reply, replySize, 2000);
    FUZZ_CHECK(r == 1, "no reply from 127.0.0.1 (status %u)", EchoServiceLastError());
    uint32_t dataSize = 0;
    const unsigned char* got = EchoReplyData(reply, &dataSize);
    FUZZ_CHECK(dataSize == requestSize, "reply data size %u for a request of %u", dataSize, requestSize);
    FUZZ_CHECK(got == reply + EchoReplyHeadSize, "reply data not right after the head");
    FUZZ_CHECK(memcmp(got, request, requestSize) == 0, "the reply's data is not the request's");
    delete[] reply;
    return 0;
}

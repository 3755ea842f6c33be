// The pool with the real resolver against the test network's name server.
#include "probes/LookupPool.h"

#include "platform/InetAddr.h"
#include "platform/WinsockCodes.h"
#include "support/TestNet.h"

#include <gtest/gtest.h>

#include <map>

using namespace std::chrono_literals;

// Sixty lookups go in as one submission, fifteen of each kind, picked by i % 4: a name with one
// address, a name with three, a missing name and an address to turn into a name. For example, tag
// 7 gives 7 % 4 = 3, an address lookup that must return r1's name.
TEST(LookupPoolNet, ResolvesManyAtOnce)
{
    REQUIRE_TESTNET();
    LookupPool pool;
    struct Sink : ILookupSink {
        std::mutex mutex;
        std::condition_variable changed;
        std::map<uint64_t, LookupResult> results;
        void LookupResults(std::span<const LookupResult> batch) override
        {
            // Results arrive while the test thread waits, so the map is filled under the mutex.
            std::lock_guard lock(mutex);
            for (const LookupResult& r : batch)
                results[r.tag] = r;
            changed.notify_all();
        }
    } sink;
    auto client = pool.OpenClient(sink);
    const char* names[] = {testnet::kNameOne, testnet::kNameThree, testnet::kNameMissing};
    std::vector<LookupRequest> requests;
    for (uint64_t i = 0; i < 60; ++i) {
        LookupRequest r;
        r.tag = i;
        // Taking remainder 3 here also keeps names[i % 4] inside its three elements.
        if (i % 4 == 3) {
            r.byName = false;
            r.address = *IpAddress::Parse(QString::fromLatin1(testnet::kRouter1));
        } else {
            r.name = QString::fromLatin1(names[i % 4]);
        }
        requests.push_back(r);
    }
    client->Submit(requests);
    {
        std::unique_lock lock(sink.mutex);
        // The map counts distinct tags, so a repeated result can't stand in for a lost one.
        ASSERT_TRUE(sink.changed.wait_for(lock, 30s, [&] { return sink.results.size() == requests.size(); }));
    }
    // Closed before the results are read below without the lock.
    client.reset();
    for (uint64_t i = 0; i < 60; ++i) {
        const LookupResult& r = sink.results.at(i);
        switch (i % 4) {
        case 0:
            ASSERT_EQ(r.error, 0) << i;
            EXPECT_EQ(r.entry.addresses, QList<uint32_t>{InetAddr(QString::fromLatin1(testnet::kTarget))});
            break;
        case 1:
            ASSERT_EQ(r.error, 0) << i;
            EXPECT_EQ(r.entry.addresses.size(), 3);
            break;
        case 2:
            EXPECT_EQ(r.error, WSAHOST_NOT_FOUND) << i;
            break;
        default:
            ASSERT_EQ(r.error, 0) << i;
            EXPECT_EQ(r.entry.name, QStringLiteral("r1.kvx.test"));
        }
    }
}

/*
 * Runs one fixed series of calls through the HID, SPI and WBF forms of the SKF key and checks that
 * the command bytes agree while transport and framing stay each class's own. The requests are
 * recorded by the one shared KeyScript, which is emptied at the start of a run, so a run has to
 * hand its list back before the next one begins. The comparison then walks the three lists side by
 * side, index by index.
 */
#include "tests/keys/SKFTestSupport.h"

namespace {

using namespace skftest;

// The same calls on one key class, against the same answers.
std::vector<KeyRequest> runCalls(SKFAPI& api, void* device, const _cosDeviceContext* ctx) {
    KeyScript& s = KeyScript::instance();
    s.reset();
    // One default reply serves the whole series. It does not suit getPinInfo, which answers
    // RECEIVE_DATA_INVALID, but that request is recorded all the same and stays comparable.
    s.setDefault(KeyAnswer::reply(counting(240, 3)));
    const Bytes label = bytesOf("label");
    const Bytes pin = bytesOf("1234");
    _COSAPI_SKF_DevInfo info{};
    _COSAPI_SKF_PinInfo pinInfo{};
    unsigned char random[8];
    EXPECT_EQ(api.setLabel(device, ctx, label.data(), label.size()), cosret::OK);
    EXPECT_EQ(api.getDevInfo(device, ctx, &info), cosret::OK);
    EXPECT_EQ(api.genRandom(device, ctx, random, sizeof(random)), cosret::OK);
    EXPECT_EQ(api.verifyPin(device, ctx, 0, 3, pin.data(), pin.size()), cosret::OK);
    EXPECT_EQ(api.changePin(device, ctx, 1, 3, pin.data(), pin.size(), pin.data(), pin.size()),
              cosret::OK);
    EXPECT_EQ(api.getPinInfo(device, ctx, 1, 3, &pinInfo), cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(api.clearSecureState(device, ctx, 3), cosret::OK);
    return s.requests();
}

TEST_F(SKFKeyTest, TheThreeClassesSendTheSameCommandsInTheirOwnFraming) {
    SKFAPI_SKFKey hidKey(&hid);
    SKFAPI_SKFSPIKey spiKey(&spi);
    const std::vector<KeyRequest> overHid = runCalls(hidKey, device, &ctx);
    const std::vector<KeyRequest> overSpi = runCalls(spiKey, device, &ctx);
    const std::vector<KeyRequest> overUsb = runCalls(key, device, &ctx);
    // Seven calls make nine requests, because a call may need more than one exchange. The sizes
    // are asserted, not expected, since the loop below indexes all three lists by the first one's
    // length.
    ASSERT_EQ(overHid.size(), 9u);
    ASSERT_EQ(overSpi.size(), overHid.size());
    ASSERT_EQ(overUsb.size(), overHid.size());
    const Bytes tag = bytesOf("VNRK");
    for (size_t i = 0; i < overHid.size(); ++i) {
        EXPECT_EQ(hexOf(overHid[i].apdu), hexOf(overSpi[i].apdu)) << i;
        EXPECT_EQ(hexOf(overHid[i].apdu), hexOf(overUsb[i].apdu)) << i;
        for (const auto* request : {&overHid[i], &overSpi[i], &overUsb[i]}) {
            EXPECT_EQ(request->cmdSet, "CMDSET_UKEYEX");
            EXPECT_EQ(request->op, keydouble::SendOp::Command);
            EXPECT_EQ(request->crypt, nullptr);
            EXPECT_FALSE(request->control);
            EXPECT_EQ(request->device, device);
        }
        EXPECT_EQ(overHid[i].transport, &hid);
        EXPECT_EQ(overSpi[i].transport, &spi);
        EXPECT_EQ(overUsb[i].transport, &wbf);
        EXPECT_EQ(overHid[i].framing.kind, "hid");
        EXPECT_EQ(overSpi[i].framing.kind, "spi");
        EXPECT_EQ(overUsb[i].framing.kind, "wbf");
        // The HID SKF channel, not the 0xC0 of the plain HID keys.
        const keydouble::Framing& f = overHid[i].framing;
        EXPECT_EQ(f.channel, 0xD0);
        EXPECT_EQ(f.useChannel, 1);
        EXPECT_EQ(f.channelPos, 4u);
        EXPECT_EQ(f.sendPrefix, tag);
        EXPECT_EQ(f.recvPrefix, tag);
        EXPECT_EQ(f.timeout, 0u);
        EXPECT_EQ(f.reportSize, 64u);
        EXPECT_EQ(f.readTrailer, 1);
    }
    EXPECT_EQ(overHid[6].apdu.at(0), 0x84);
}

}  // namespace

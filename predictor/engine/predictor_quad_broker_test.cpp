/*
 * Checks that the broker gives defaults with no session, reads a linked session live, and does not
 * keep it alive.
 */
#include "predictor/engine/predictor_quad_broker.h"

#include <gtest/gtest.h>

#include "predictor/engine/hybrid_predictor_session.h"

namespace palomir {
namespace {

TEST(PredictorQuadBrokerTest, AnswersFromTheLinkedSessionOrItsDefaults) {
    auto& broker = PredictorQuadBroker::shared();
    // The broker is shared by the whole process, so any earlier link is dropped first.
    broker.setSession(nullptr);
    EXPECT_TRUE(broker.latestTargetLab().empty());
    EXPECT_EQ(broker.profileName(), "Predictor");
    EXPECT_EQ(broker.inkList(), defaultPredictorInkList());
    ASSERT_EQ(defaultPredictorInkList().size(), 8u);
    EXPECT_EQ(defaultPredictorInkList().back(), "# LLK Curve");

    // Both callables discard the work handed to them, so the target must be readable without it.
    auto session = HybridPredictorSession::create({[](std::function<void()>) {}, [](std::function<void()>) {}});
    broker.setSession(session);
    // A target set before any prediction, read at the moment of the call.
    session->setTargetLab({simdCIELab(CIELab(90, 1, 2)), simdCIELab(CIELab(10, 3, 4))});
    ASSERT_EQ(broker.latestTargetLab().size(), 2u);
    EXPECT_EQ(broker.latestTargetLab()[1].b, 4);
    EXPECT_EQ(broker.profileName(), "Predictor");  // no profile loaded
    // Releases the test's own reference; a broker holding a strong one would still return two
    // entries.
    session.reset();
    EXPECT_TRUE(broker.latestTargetLab().empty());
}

}  // namespace
}  // namespace palomir

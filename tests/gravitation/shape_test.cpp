/*
 * Tests the bounding-box cache of velk::Shape and two shapes built on it. A counting subclass
 * shows that boundingBox() calls updateCache() only once when the update succeeds. It also shows
 * that a failed update leaves the box unset, writes a debug line to stderr and is tried again on
 * the next request. BoxShape and EllipsoidShape are then checked for their boxes, their inside
 * tests and the errors they report on unusable input.
 */
#include "velk/shape.h"

#include <gtest/gtest.h>

#include <osg/ref_ptr>
#include <string>
#include <vector>

namespace {

using velk::Box;
using velk::Double;
using velk::Vector;

// Takes decimal strings, so points such as 1.000000000000000001 reach Double without passing
// through a double literal first.
Vector point(const char* x, const char* y, const char* z) {
    return Vector(Double(x), Double(y), Double(z));
}

// A unit cube that counts how often its cache is computed, and can be told to fail.
class CountingShape : public velk::Shape {
public:
    explicit CountingShape(bool fail) : fail_(fail) {}
    bool isInside(const Vector& p) const override { return box_.isInside(p); }
    // Counts every call, failing ones included. On success it writes the unit cube through the
    // reference cachedBoundingBox() returns; on failure it leaves the cache untouched, so the box
    // stays unset.
    bool updateCache() override {
        ++updates;
        if (fail_) {
            return false;
        }
        cachedBoundingBox() = box_;
        return true;
    }
    int updates = 0;

private:
    const bool fail_;
    const Box box_{point("0", "0", "0"), point("1", "1", "1")};
};

TEST(ShapeTest, BoundingBoxIsComputedOnceAndReused) {
    const osg::ref_ptr<CountingShape> shape = new CountingShape(false);
    for (int i = 0; i < 3; ++i) {
        const Box& box = shape->boundingBox();
        EXPECT_TRUE(box.isSet());
        EXPECT_EQ(box.volume(), Double(1));
    }
    // Three requests but one update: after the first success the cached box is reused.
    EXPECT_EQ(shape->updates, 1);
}

TEST(ShapeTest, FailedUpdateIsReportedAndRetriedOnTheNextRequest) {
    const osg::ref_ptr<CountingShape> shape = new CountingShape(true);
    testing::internal::CaptureStderr();
    const bool set = shape->boundingBox().isSet();
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(set);
    EXPECT_NE(out.find("debug: problems encountered while updating cached values"),
              std::string::npos)
        << out;
    testing::internal::CaptureStderr();
    shape->boundingBox();
    testing::internal::GetCapturedStderr();
    // A count of 2 shows that the failed first attempt did not mark the cache as computed; the
    // second call's stderr is captured only to keep the output quiet.
    EXPECT_EQ(shape->updates, 2);
}

TEST(BoxShapeTest, IsItsOwnBoundingBox) {
    // The corners come in mixed order, and the box takes the minimum and maximum per axis: x 1..3,
    // y 2..5, z -7..-2, so the volume is 2 * 3 * 5 = 30.
    const Box block(point("1", "5", "-2"), point("3", "2", "-7"));
    const osg::ref_ptr<velk::BoxShape> shape = new velk::BoxShape(block);
    const Box& box = shape->boundingBox();
    ASSERT_TRUE(box.isSet());
    EXPECT_EQ(box.getXMin().getRef(), Double(1));
    EXPECT_EQ(box.getYMax().getRef(), Double(5));
    EXPECT_EQ(box.getZMin().getRef(), Double(-7));
    EXPECT_EQ(box.volume(), Double(30));
    // (3, 5, -2) is the upper corner, so points on the boundary count as inside; z = -1 lies above
    // the upper z bound of -2.
    EXPECT_TRUE(shape->isInside(point("3", "5", "-2")));
    EXPECT_FALSE(shape->isInside(point("3", "5", "-1")));
}

struct BadBlockCase {
    std::string name;
    Box box;
    std::string message;
};

TEST(BoxShapeTest, UnusableBlockGivesNoBoundingBox) {
    Box unset(point("0", "0", "0"), point("1", "1", "1"));
    unset.unset();
    const std::vector<BadBlockCase> cases = {
        {"unset bounds", unset,  "error: the block's box has unset bounds"},
        { "inverted y", Box(Double(0), Double(1), Double(2), Double(1), Double(0), Double(1)),
         "error: the block's box has a lower bound above its upper bound"},
    };
    // Each unusable box must give an unset bounding box, its own error line and the general line
    // about updating cached values.
    for (const BadBlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        const osg::ref_ptr<velk::BoxShape> shape = new velk::BoxShape(c.box);
        testing::internal::CaptureStderr();
        const bool set = shape->boundingBox().isSet();
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(set);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_NE(out.find("problems encountered while updating cached values"), std::string::npos)
            << out;
    }
}

struct EllipsoidPointCase {
    std::string name;
    Vector p;
    bool inside;
};

TEST(EllipsoidShapeTest, InsideExactlyWhereTheQuadricIsAtMostOne) {
    // Semi-axes 1, 2, 4 m: (x/1)^2 + (y/2)^2 + (z/4)^2 <= 1.
    const osg::ref_ptr<velk::EllipsoidShape> shape =
        new velk::EllipsoidShape(Double(1), Double(2), Double(4));
    // (0.5, 1, 2) gives 0.25 + 0.25 + 0.25 = 0.75, so it is inside. The box corner gives 1 + 1 + 1
    // = 3, so it is outside. The two "beyond" points miss a pole by about 1e-18, so the test needs
    // comparisons finer than that.
    const std::vector<EllipsoidPointCase> cases = {
        {"centre",             point("0",                    "0",  "0"),                    true },
        {"x pole",             point("1",                    "0",  "0"),                    true },
        {"y pole",             point("0",                    "-2", "0"),                    true },
        {"z pole",             point("0",                    "0",  "4"),                    true },
        {"beyond x pole",      point("1.000000000000000001", "0",  "0"),                    false},
        {"beyond z pole",      point("0",                    "0",  "-4.00000000000000001"), false},
        {"inside (0.5, 1, 2)", point("0.5",                  "1",  "2"),                    true },
        {"box corner",         point("1",                    "2",  "4"),                    false},
    };
    for (const EllipsoidPointCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shape->isInside(c.p), c.inside);
    }
}

TEST(EllipsoidShapeTest, BoundingBoxSpansTheSemiAxes) {
    const osg::ref_ptr<velk::EllipsoidShape> shape =
        new velk::EllipsoidShape(Double(1), Double(2), Double(4));
    const Box& box = shape->boundingBox();
    ASSERT_TRUE(box.isSet());
    EXPECT_EQ(box.getXMin().getRef(), Double(-1));
    EXPECT_EQ(box.getXMax().getRef(), Double(1));
    EXPECT_EQ(box.getYMin().getRef(), Double(-2));
    EXPECT_EQ(box.getYMax().getRef(), Double(2));
    EXPECT_EQ(box.getZMin().getRef(), Double(-4));
    EXPECT_EQ(box.getZMax().getRef(), Double(4));
    // The box spans 2, 4 and 8 along the axes: 2 * 4 * 8 = 64.
    EXPECT_EQ(box.volume(), Double(64));
}

TEST(EllipsoidShapeTest, NonPositiveSemiAxisGivesNoBoxAndNoInterior) {
    // Each triple has exactly one semi-axis that is zero or negative; asking for the box must
    // report the error, and no point, not even the centre, counts as inside.
    const std::vector<Vector> axes = {point("0", "1", "1"), point("1", "-1", "1"),
                                      point("1", "1", "0")};
    for (const Vector& a : axes) {
        const osg::ref_ptr<velk::EllipsoidShape> shape = new velk::EllipsoidShape(a.x, a.y, a.z);
        testing::internal::CaptureStderr();
        const bool set = shape->boundingBox().isSet();
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(set);
        EXPECT_NE(out.find("error: semi-axes must be positive"), std::string::npos) << out;
        EXPECT_FALSE(shape->isInside(point("0", "0", "0")));
    }
}

}  // namespace

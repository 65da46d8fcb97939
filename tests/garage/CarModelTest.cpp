/*
 * Pins down the starting state and the small rules of the car's data types without building a
 * scene: the defaults of a new car and block, equality of block choices and the order kept by
 * BlockMap. A new car reads the length of the static CData, so that table must be sized before the
 * car is made.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "garage/Game.h"

using namespace engine;

// The per-slot contact arrays follow the car table's length at the time the car is made.
TEST(CarModelTest, NewCarHasItsStartingValues) {
    for (size_t slots : {size_t{8}, size_t{1}}) {
        Game::CData.assign(slots, nullptr);
        const Game::ACreation car;
        EXPECT_EQ(car.Health, 1.0f);
        EXPECT_EQ(car.ActivePowerup, -1);
        EXPECT_EQ(car.JointStrengthSmoothed, 10000.0f);
        // isinf holds for both infinities, so the sign is checked as well.
        EXPECT_TRUE(std::isinf(car.FinishTime) && car.FinishTime > 0);
        EXPECT_TRUE(std::isinf(car.LastFlip) && car.LastFlip > 0);
        for (int s : car.StatValues) EXPECT_EQ(s, 0);
        EXPECT_EQ(car.CollidedForce.size(), slots);
        EXPECT_EQ(car.CollidedTimer.size(), slots);
        EXPECT_EQ(car.CollidedNormal.size(), slots);
        EXPECT_EQ(car.CollidedPos.size(), slots);
        EXPECT_EQ(car.VelocityOfThisBeforeCollision.size(), slots);
        EXPECT_EQ(car.VelocityOfOtherBeforeCollision.size(), slots);
        EXPECT_EQ(car.CollidedObj.size(), slots);
        EXPECT_TRUE(car.BlockDictionary.Empty());
    }
    // CData is static and would otherwise carry its length into later tests.
    Game::CData.clear();
}

TEST(CarModelTest, RevLimitFollowsTheSpeedStat) {
    Game::ACreation car;
    EXPECT_EQ(car.MaxRPM(), 300.0f);
    car.StatValues[Game::StatSpeed] = 5;
    EXPECT_EQ(car.MaxRPM(), 550.0f);
}

TEST(CarModelTest, BlockToUseEquality) {
    const Game::BlockToUse a(21, 3), b(21, 3), c(21, 2), d(20, 3);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_FALSE(a == d);
    EXPECT_TRUE(a.Equals(&b));
    EXPECT_FALSE(a.Equals(nullptr));
    // c shares the first number with a, and d the second, so only a comparison of both numbers
    // passes over them and finds b at position 2.
    std::vector<Game::BlockToUse> list = {c, d, b};
    EXPECT_EQ(std::find(list.begin(), list.end(), a) - list.begin(), 2);
}

TEST(CarModelTest, NewBlockIsAttachedWithoutJoints) {
    // The numbers are type, piece, colour, index and connected index. They all differ, so a
    // swapped pair would show.
    const Game::ABlock block(nullptr, 22, 1, 5, 7, 3, Vector3(270, 90, 0), Vec3(-1, 0, 2));
    EXPECT_TRUE(block.Attached);
    EXPECT_TRUE(block.Joints.empty());
    EXPECT_FALSE(block.ScannedForAttachment || block.BuildContinuous || block.ScannedBuildContinuous ||
                 block.ParsedForJoint);
    EXPECT_EQ(block.Pos, Vec3(-1, 0, 2));
    EXPECT_EQ(block.Type, 22);
    EXPECT_EQ(block.Piece, 1);
    EXPECT_EQ(block.Color, 5);
    EXPECT_EQ(block.BlockIndex, 7);
    EXPECT_EQ(block.ConnectedBlockIndex, 3);
    EXPECT_EQ(block.Norm, Vector3(270, 90, 0));
}

// Insertion order is what the creation string writer, the first-seat search and the wheel
// order rely on.
TEST(CarModelTest, BlockMapKeepsPlacementOrder) {
    Game::BlockMap map;
    const Vec3 cells[] = {Vec3(2, 0, 0), Vec3(-5, 1, 3), Vec3(0, 0, 0), Vec3(1, 1, 1)};
    for (int i = 0; i < 4; ++i) map.Set(cells[i], std::make_shared<Game::ABlock>(nullptr, 0, 0, 0, i, -1, Vector3(), cells[i]));
    // TryAdd leaves a taken cell alone, while Set swaps in the new block at the old place. The
    // indices go from 0, 1, 2, 3 to 0, 9, 2, 3; removing the first and adding a cell then gives 9,
    // 2, 3, 4.
    EXPECT_FALSE(map.TryAdd(cells[1], nullptr));
    map.Set(cells[1], std::make_shared<Game::ABlock>(nullptr, 0, 0, 0, 9, -1, Vector3(), cells[1]));
    ASSERT_TRUE(map.Remove(cells[0]));
    map.Set(Vec3(7, 7, 7), std::make_shared<Game::ABlock>(nullptr, 0, 0, 0, 4, -1, Vector3(), Vec3(7, 7, 7)));
    std::vector<int> order;
    for (const auto& [cell, block] : map) order.push_back(block->BlockIndex);
    EXPECT_EQ(order, (std::vector<int>{9, 2, 3, 4}));
    EXPECT_EQ((*map.Find(Vec3(1, 1, 1)))->BlockIndex, 3);
    EXPECT_EQ(map.Find(cells[0]), nullptr);
}

#include "chunky/piece_exchange.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace splicewell {
namespace {

// Pieces filled on one thread reach the writer on another in the order they
// were filled, the filler never holding more than the exchange has.
TEST(PieceExchangeTest, PiecesArriveInOrderAcrossThreads) {
  PieceExchange exchange(3, 16);
  constexpr uint8_t kPieces = 200;
  std::thread filler([&] {
    for (uint8_t value = 0; value < kPieces; ++value) {
      Piece* piece = exchange.empty();
      if (piece == nullptr) break;  // only once stopped, which nothing here does
      EXPECT_EQ(piece->used, 0u);
      piece->bytes[0] = value;
      piece->used = 1 + value % 16;
      exchange.filled(piece);
    }
    exchange.finish();
  });
  std::vector<uint8_t> seen;
  while (Piece* piece = exchange.next()) {
    EXPECT_EQ(piece->used, 1u + piece->bytes[0] % 16u);
    seen.push_back(piece->bytes[0]);
    exchange.written(piece);
  }
  filler.join();
  ASSERT_EQ(seen.size(), kPieces);
  for (uint8_t value = 0; value < kPieces; ++value) EXPECT_EQ(seen[value], value);
}

// Stopping wakes whichever side waits: a filler with every piece in the
// writer's hands, a writer with nothing filled.
TEST(PieceExchangeTest, StopReleasesAWaitingSide) {
  {
    PieceExchange exchange(1, 8);
    Piece* only = exchange.empty();
    ASSERT_NE(only, nullptr);
    exchange.filled(only);
    Piece* waitedFor = only;
    std::thread filler([&] { waitedFor = exchange.empty(); });
    exchange.stop();
    filler.join();
    EXPECT_EQ(waitedFor, nullptr);
    EXPECT_EQ(exchange.next(), nullptr);
  }
  {
    PieceExchange exchange(2, 8);
    Piece* got = nullptr;
    bool returned = false;
    std::thread writer([&] {
      got = exchange.next();
      returned = true;
    });
    exchange.stop();
    writer.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(exchange.empty(), nullptr);
  }
}

// A filler that finishes with pieces still filled lets the writer take them
// all before the end is told; asking without waiting finds a piece only once
// one is filled.
TEST(PieceExchangeTest, FinishKeepsFilledPiecesForTheWriter) {
  PieceExchange exchange(2, 8);
  EXPECT_EQ(exchange.tryNext(), nullptr);
  for (uint8_t value : {uint8_t{7}, uint8_t{9}}) {
    Piece* piece = exchange.empty();
    ASSERT_NE(piece, nullptr);
    piece->bytes[0] = value;
    piece->used = 1;
    exchange.filled(piece);
  }
  exchange.finish();
  Piece* first = exchange.tryNext();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->bytes[0], 7);
  Piece* second = exchange.next();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->bytes[0], 9);
  EXPECT_EQ(exchange.next(), nullptr);
}

}  // namespace
}  // namespace splicewell

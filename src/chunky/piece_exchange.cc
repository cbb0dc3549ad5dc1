/*
 * Implements the exchange with one mutex guarding both queues and both flags, and one condition
 * variable notified on every change, which the filler and the writer each wait on for their own
 * condition. The pieces vector owns every buffer and is never resized after construction, so the
 * pointers held in the queues stay valid for the exchange's lifetime.
 */
#include "chunky/piece_exchange.h"

#include "platform/memory.h"

namespace splicewell {

PieceExchange::PieceExchange(size_t count, size_t size) : pieces_(count) {
  for (Piece& piece : pieces_) {
    piece.bytes = std::make_unique_for_overwrite<uint8_t[]>(size);
    piece.size = size;
    adviseLargePages(piece.bytes.get(), size);
    empty_.push_back(&piece);
  }
}

Piece* PieceExchange::empty() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stopped_ || !empty_.empty(); });
  if (stopped_) return nullptr;
  Piece* piece = empty_.front();
  empty_.pop_front();
  piece->used = 0;
  return piece;
}

void PieceExchange::filled(Piece* piece) {
  {
    std::lock_guard lock(mutex_);
    filled_.push_back(piece);
  }
  changed_.notify_all();
}

void PieceExchange::finish() {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
}

Piece* PieceExchange::next() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stopped_ || finished_ || !filled_.empty(); });
  return takeFilled();
}

Piece* PieceExchange::tryNext() {
  std::lock_guard lock(mutex_);
  return takeFilled();
}

Piece* PieceExchange::takeFilled() {
  // Because stopped is tested first, filled pieces still queued are never handed out once stop has
  // been called.
  if (stopped_ || filled_.empty()) return nullptr;
  Piece* piece = filled_.front();
  filled_.pop_front();
  return piece;
}

void PieceExchange::written(Piece* piece) {
  {
    std::lock_guard lock(mutex_);
    empty_.push_back(piece);
  }
  changed_.notify_all();
}

void PieceExchange::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

}  // namespace splicewell

// Hands buffers of encoded bytes from the thread that fills them to the
// thread that writes them, in the order they were filled. A fixed number of
// buffers circulates, so the filler runs at most that many ahead of the
// writer and the memory taken does not grow with what passes through.
#ifndef SPLICEWELL_CHUNKY_PIECE_EXCHANGE_H_
#define SPLICEWELL_CHUNKY_PIECE_EXCHANGE_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace splicewell {

struct Piece {
  // Left as the system gives it, so that the filler, not the thread making
  // the exchange, is the first to touch it.
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;  // room in all
  size_t used = 0;  // bytes filled
};

class PieceExchange {
 public:
  // Makes `count` pieces of `size` bytes each, all empty.
  PieceExchange(size_t count, size_t size);

  PieceExchange(const PieceExchange&) = delete;
  PieceExchange& operator=(const PieceExchange&) = delete;

  // Filler's side. An empty piece (used 0), once the writer has given one
  // back; null once the exchange is stopped.
  Piece* empty();
  // Passes a filled piece on to the writer.
  void filled(Piece* piece);
  // No piece will be filled after this.
  void finish();

  // Writer's side. The next filled piece in order; null once the filler has
  // finished and every filled piece has been taken, or the exchange is
  // stopped.
  Piece* next();
  // As next, without waiting: null as well when no piece is filled yet.
  Piece* tryNext();
  // Gives a piece back to be filled again.
  void written(Piece* piece);

  // Either side: ends the exchange. Whoever waits, or asks from now on, gets
  // null.
  void stop();

 private:
  // The first filled piece, or null when there is none or the exchange is
  // stopped. Called with the mutex held.
  Piece* takeFilled();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Piece> pieces_;
  std::deque<Piece*> empty_;
  std::deque<Piece*> filled_;
  bool finished_ = false;
  bool stopped_ = false;
};

}  // namespace splicewell

#endif  // SPLICEWELL_CHUNKY_PIECE_EXCHANGE_H_

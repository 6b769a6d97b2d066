// The status-bar piece of a background load: a progress bar over the file's bytes and a
// "Cancel" button.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>

class QProgressBar;
class QPushButton;

namespace skarvel {

class TLoadStatus : public QWidget {
public:
  explicit TLoadStatus(QWidget* Parent = nullptr);
  // Shows Bytes of Total read (busy when the size is not known).
  void SetProgress(int64_t Bytes, int64_t Total);
  QProgressBar* Bar() const { return FBar; }
  QPushButton* CancelButton() const { return FCancel; }

  std::function<void()> OnCancel;

private:
  QProgressBar* FBar;
  QPushButton* FCancel;
};

}  // namespace skarvel

// The load status widget.
#include "viewer/loadstatus.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>

namespace skarvel {

TLoadStatus::TLoadStatus(QWidget* Parent)
    : QWidget(Parent), FBar(new QProgressBar(this)), FCancel(new QPushButton(QStringLiteral("Cancel"), this)) {
  auto* Layout = new QHBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  FBar->setRange(0, 1000);
  FBar->setTextVisible(true);
  FBar->setMinimumWidth(200);
  Layout->addWidget(FBar);
  Layout->addWidget(FCancel);
  connect(FCancel, &QPushButton::clicked, this, [this] {
    if (OnCancel)
      OnCancel();
  });
}

void TLoadStatus::SetProgress(int64_t Bytes, int64_t Total) {
  // An empty range makes QProgressBar show a busy indicator; the next call with a known size
  // restores the scale.
  if (Total <= 0) {
    FBar->setRange(0, 0);
    return;
  }
  FBar->setRange(0, 1000);
  // The bar counts thousandths: 1500000 of 6000000 bytes gives 250 and the text "1.5 of 6.0 MB".
  // The cap holds when more is read than Total said.
  FBar->setValue(int(std::min<int64_t>(1000, Bytes * 1000 / Total)));
  FBar->setFormat(QStringLiteral("%1 of %2 MB").arg(double(Bytes) / 1e6, 0, 'f', 1).arg(double(Total) / 1e6, 0, 'f', 1));
}

}  // namespace skarvel

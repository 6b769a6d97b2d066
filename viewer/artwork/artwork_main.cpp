// skarvel-artwork OUTDIR: renders the application icon in all its sizes and the button picture
// to PNG files, which the viewer's build turns into resources.
#include <QDir>
#include <QString>

#include <cstdio>

#include "viewer/artwork/artwork.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: skarvel-artwork OUTDIR\n");
    return 64;
  }
  const QDir Out(QString::fromLocal8Bit(argv[1]));
  if (!Out.mkpath(QStringLiteral(".")))
    return 1;
  bool Ok = true;
  for (int Size : skarvel::ApplicationIconSizes)
    Ok &= skarvel::DrawApplicationIcon(Size).save(
        Out.filePath(QStringLiteral("skarvel-%1.png").arg(Size)));
  Ok &= skarvel::DrawOpenFolder().save(Out.filePath(QStringLiteral("folder-open.png")));
  if (!Ok)
    std::fprintf(stderr, "skarvel-artwork: cannot write into %s\n", argv[1]);
  return Ok ? 0 : 1;
}

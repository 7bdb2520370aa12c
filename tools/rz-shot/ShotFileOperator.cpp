// The control library's file operator: its progress dialog while it copies two large files into a folder.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "controls/ZxFileOperator.h"
#include "tools/rz-shot/ShotRegistry.h"
#include "platform/base/Translation.h"

using platform::Tr;

namespace rzshot {
namespace {

const TShotRegistration kFileProgress(
    "file-progress", "the file operator's progress dialog, copying two files into a folder", [](TShotContext& c) {
      QTemporaryDir dir;
      // Sparse files, large enough that the copy is still under way when the dialog is drawn.
      for (const char* name : {Tr("rz-shot", "Дубль 1.wav"), Tr("rz-shot", "Дубль 2.wav")}) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        file.open(QIODevice::WriteOnly);
        file.resize(qint64(400) << 20);
      }
      controls::TZxFileOperator op;
      op.Source = (dir.filePath(Tr("rz-shot", "Дубль 1.wav")) + ";" + dir.filePath(Tr("rz-shot", "Дубль 2.wav"))).toStdString();
      op.Destination = dir.filePath(Tr("rz-shot", "Сохранённые дубли")).toStdString();
      return DrawModal(c, [&] { op.Execute(); });  // drawing it cancels the copy
    });

}  // namespace
}  // namespace rzshot

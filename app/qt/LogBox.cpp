#include "app/qt/LogBox.h"

#include <QMimeData>

namespace dbtap {

// The selection as the box holds it, with its paragraph and line separators
// as line breaks and nothing else changed.
QMimeData* TLogBox::createMimeDataFromSelection() const {
  QString text = textCursor().selectedText();
  for (QChar separator : {QChar(QChar::ParagraphSeparator), QChar(QChar::LineSeparator)})
    text.replace(separator, u'\n');
  auto* data = new QMimeData;
  data->setText(text);
  return data;
}

}  // namespace dbtap

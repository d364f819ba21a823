// A stand-in for a file manager: a small window at the given place whose left press
// starts a drag of the given files, offered as a file manager offers them (their
// addresses as a URI list and as text). It prints what the drop target did.
// Usage: qn-drag-source X Y FILE...

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class DragSource : public QWidget {
public:
    explicit DragSource(QStringList paths)
        : m_paths(std::move(paths)) {
        setWindowTitle(QStringLiteral("qn-drag-source"));
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::darkCyan);
        setPalette(p);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton)
            return;
        auto *mime = new QMimeData();
        QList<QUrl> urls;
        QStringList lines;
        for (const QString &path : m_paths) {
            urls.append(QUrl::fromLocalFile(path));
            lines.append(urls.back().toString());
        }
        mime->setUrls(urls);
        mime->setText(lines.join(u'\n'));
        auto *drag = new QDrag(this);
        drag->setMimeData(mime);
        const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
        std::printf("%s\n", done == Qt::IgnoreAction ? "ignored" : "dropped");
        std::fflush(stdout);
        // The drop's target reads the files' addresses from this process after the drop:
        // it stays until the caller ends it.
    }

private:
    QStringList m_paths;
};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: qn-drag-source X Y FILE...\n");
        return 1;
    }
    DragSource source(args.mid(3));
    source.setGeometry(args[1].toInt(), args[2].toInt(), 160, 120);
    source.show();
    std::printf("shown\n");
    std::fflush(stdout);
    return app.exec();
}

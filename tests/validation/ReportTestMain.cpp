// The PDF report paints text, which needs a GUI application (offscreen here).
#include <gtest/gtest.h>

#include <cstdlib>

#ifdef TESSALY_REPORTS_PDF
#include <QGuiApplication>
#endif

int main(int argc, char** argv) {
#ifdef TESSALY_REPORTS_PDF
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

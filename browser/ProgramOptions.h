#pragma once
#include <QString>
#include <QStringList>
#include <optional>

class TTessalyForm;

// What the program's command line asks for, beyond Qt's own options.
struct ProgramOptions {
    QString fileName;            // the first argument that is no option
    bool quitAfterLoad = false;  // open the file, then end (scripts, installation checks)
};

// Answers --help and --version on standard output before any window exists, so that both work
// without a display (the man page is made from them). Returns the exit status when the program
// should end at once, nothing when it should start.
std::optional<int> AnswerInformationOptions(int argc, char** argv);

// The program's options from the arguments Qt has left.
ProgramOptions ParseProgramOptions(const QStringList& arguments);

// Shows the window, which opens the file. With quitAfterLoad the program then ends, from the
// main loop: exit status 0 when the file is open (or none was asked for), 1 when it is not; a
// message box that the failure shows is closed, not waited on.
void ShowForm(TTessalyForm& form, const ProgramOptions& options);

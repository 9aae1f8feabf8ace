/*
 * Gives menu captions keyboard mnemonics that do not clash within one menu. Mark asks WithMnemonic
 * for a caption, which prefers the letter listed for that caption in kChosen, then the caption's
 * own marked letter, then the first free letter or digit. MnemonicOf reads the resulting letter
 * back so it joins the menu's set of used letters, kept in lower case. The menu bar keeps one set
 * for its titles, and each of its menus gets a fresh set for its items.
 */
#include "browser/MenuMnemonics.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

namespace {

// The mnemonics chosen for the known captions (the letter after '&').
constexpr const char* kChosen[] = {
    "&File",
    "&Open",
    "&Close",
    "E&xit",
    "&Search",
    "&Find PID",
    "Search Aga&in",
    "Find Next P&AT",
    "Find Next P&MT",
    "Find Next &CAT",
    "Find Next Pa&yload Start",
    "Find Next PC&R",
    "Find Next &NIT",
    "Find Next &SDT",
    "Find Next &EIT",
    "Find Next T&DT",
    "Find Next &BAT",
    "Find Next RS&T",
    "Find Next T&OT",
    "&Go To...",
    "&Operations",
    "Extract &PIDs",
    "Extract P&ES From PID",
    "Extract E&S From PID",
    "Extract P&rogram",
    "&Demultiplex To ES",
    "Demultiplex &To PES",
    "Stream Te&xt Dump",
    "&Tools",
    "&Hex Edit",
    "&Validation",
    "&Help",
    "Check For &Updates",
    "&About",
};

// Returns the lower-cased character after the first single '&', skipping doubled ones. It returns
// a null QChar when there is none or the caption ends in '&'. "A&&B &Copy" gives 'c'.
QChar MnemonicOf(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&')) continue;
        if (caption[i + 1] == QLatin1Char('&')) {
            ++i;  // an ampersand shown as such
            continue;
        }
        return caption[i + 1].toLower();
    }
    return {};
}

// The caption with a mnemonic not in `used`: the chosen one when free, else the first free letter.
QString WithMnemonic(const QString& caption, const QSet<QChar>& used) {
    // A kChosen entry counts only when its plain text equals the caption's, so "&Open" matches a
    // caption "Open" or "O&pen" and replaces its mark.
    const QString plain = PlainCaption(caption);
    for (const char* chosen : kChosen) {
        const QString candidate = QString::fromLatin1(chosen);
        if (PlainCaption(candidate) == plain && !used.contains(MnemonicOf(candidate)))
            return candidate;
    }
    const QChar own = MnemonicOf(caption);
    if (!own.isNull() && !used.contains(own)) return caption;
    // Existing ampersands are doubled so they still show as text, and the new '&' goes after the
    // extra ones. For caption "R&&D" (plain "R&D") with 'r' used, i is 2 and the mark goes in at
    // 3, giving "R&&&D" with mnemonic 'd'. When no letter or digit is free, the caption comes back
    // unchanged.
    for (qsizetype i = 0; i < plain.size(); ++i) {
        if (plain[i].isLetterOrNumber() && !used.contains(plain[i].toLower())) {
            QString marked = plain;
            marked.replace(QLatin1String("&"), QLatin1String("&&"));
            // Ampersands doubled before i shift it.
            marked.insert(i + plain.left(i).count(QLatin1Char('&')), QLatin1Char('&'));
            return marked;
        }
    }
    return caption;
}

// The action's text is set only when it changes. The letter actually in the result, if there is
// one, joins `used`.
void Mark(QAction* action, QSet<QChar>& used) {
    const QString marked = WithMnemonic(action->text(), used);
    if (marked != action->text()) action->setText(marked);
    const QChar letter = MnemonicOf(marked);
    if (!letter.isNull()) used.insert(letter);
}

}  // namespace

// Drops each '&' that has a character after it and keeps that character, so "&&" becomes "&" and a
// trailing '&' stays.
QString PlainCaption(const QString& caption) {
    QString plain;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) ++i;
        plain += caption[i];
    }
    return plain;
}

// The items get a set of their own, so letters repeat only across menus. Separators are skipped.
void EnsureMnemonics(QMenu* menu) {
    QSet<QChar> items;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) Mark(action, items);
}

// Titles on the bar share one set, and each title's menu is then marked with its own set.
void EnsureMnemonics(QMenuBar* bar) {
    QSet<QChar> menus;
    for (QAction* top : bar->actions()) {
        if (top->isSeparator()) continue;
        Mark(top, menus);
        if (top->menu() != nullptr) EnsureMnemonics(top->menu());
    }
}

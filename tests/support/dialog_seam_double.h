// The recording double of the dialog seam and the guard that installs it for a test's lifetime. Every
// request is recorded in order; each is answered from the front of its own queue, or as cancelled when the
// queue is empty (an empty name, no answer of a question counts as Escape).
#pragma once

#include "gui/widgets/dialog_seam.h"

#include <deque>
#include <optional>
#include <vector>

namespace oktest {

class RecordingDialogSeam : public IDialogSeam {
public:
    enum class Kind { OpenFile, OpenFiles, SaveFile, Directory, Question, Text, Item, Int, Choice };

    // One request as the code made it.
    struct Request {
        Kind kind;
        QWidget* parent = nullptr;
        QString caption;          // caption or title
        QString startPath;        // file dialogs: the start path; input dialogs: the label
        QString filter;           // file dialogs: the filter list; input dialogs: the preset text
        QString selectedFilterIn; // the filter the caller preselected
        Question question;        // questions only
        QStringList items;        // getItem only
        Choice choice;            // choices only
    };

    // A file-dialog answer: the name(s) and, when set, the filter the "user" picked.
    struct FileAnswer {
        QStringList names;
        std::optional<QString> selectedFilter;
    };

    std::vector<Request> requests;
    std::deque<FileAnswer> fileAnswers; // open, open-many, save and folder answers, in call order
    std::deque<Answer> questionAnswers;
    std::deque<std::optional<QString>> textAnswers; // getText and getItem
    std::deque<std::optional<int>> intAnswers;
    std::deque<int> choiceAnswers; // button indexes; none left: closed (-1)

    void answerFile(const QString& name, std::optional<QString> filter = std::nullopt) {
        fileAnswers.push_back({name.isEmpty() ? QStringList() : QStringList{name}, std::move(filter)});
    }
    void answerFiles(const QStringList& names) { fileAnswers.push_back({names, std::nullopt}); }
    void answer(Answer a) { questionAnswers.push_back(a); }

    // The requests of one kind, in order.
    std::vector<Request> of(Kind kind) const {
        std::vector<Request> out;
        for (const Request& r : requests)
            if (r.kind == kind)
                out.push_back(r);
        return out;
    }

    QString getOpenFileName(QWidget* parent, const QString& caption, const QString& startPath,
                            const QString& filter, QString* selectedFilter, QFileDialog::Options) override {
        return fileRequest(Kind::OpenFile, parent, caption, startPath, filter, selectedFilter).value(0);
    }
    QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& startPath,
                                 const QString& filter, QString* selectedFilter, QFileDialog::Options) override {
        return fileRequest(Kind::OpenFiles, parent, caption, startPath, filter, selectedFilter);
    }
    QString getSaveFileName(QWidget* parent, const QString& caption, const QString& startPath,
                            const QString& filter, QString* selectedFilter, QFileDialog::Options) override {
        return fileRequest(Kind::SaveFile, parent, caption, startPath, filter, selectedFilter).value(0);
    }
    QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& startPath,
                                 QFileDialog::Options) override {
        return fileRequest(Kind::Directory, parent, caption, startPath, QString(), nullptr).value(0);
    }
    Answer ask(QWidget* parent, const Question& question) override {
        Request r{Kind::Question, parent, question.title, {}, {}, {}, question, {}, {}};
        requests.push_back(r);
        return pop(questionAnswers, Answer::Escape);
    }
    int choose(QWidget* parent, const Choice& choice) override {
        requests.push_back({Kind::Choice, parent, choice.title, {}, {}, {}, {}, choice.buttons, choice});
        return pop(choiceAnswers, -1);
    }
    std::optional<QString> getText(QWidget* parent, const QString& title, const QString& label,
                                   const QString& text, const QString&, const QString&,
                                   const QString&) override {
        requests.push_back({Kind::Text, parent, title, label, text, {}, {}, {}, {}});
        return pop(textAnswers, std::optional<QString>());
    }
    std::optional<QString> getItem(QWidget* parent, const QString& title, const QString& label,
                                   const QStringList& items, int, bool) override {
        requests.push_back({Kind::Item, parent, title, label, {}, {}, {}, items, {}});
        return pop(textAnswers, std::optional<QString>());
    }
    std::optional<int> getInt(QWidget* parent, const QString& title, const QString& label, int, int, int,
                              int) override {
        requests.push_back({Kind::Int, parent, title, label, {}, {}, {}, {}, {}});
        return pop(intAnswers, std::optional<int>());
    }

private:
    template <class T>
    static T pop(std::deque<T>& queue, T fallback) {
        if (queue.empty())
            return fallback;
        T front = queue.front();
        queue.pop_front();
        return front;
    }

    QStringList fileRequest(Kind kind, QWidget* parent, const QString& caption, const QString& startPath,
                            const QString& filter, QString* selectedFilter) {
        requests.push_back({kind, parent, caption, startPath, filter, selectedFilter ? *selectedFilter : QString(),
                            {}, {}, {}});
        const FileAnswer a = pop(fileAnswers, FileAnswer{});
        if (selectedFilter && a.selectedFilter)
            *selectedFilter = *a.selectedFilter;
        return a.names;
    }
};

// Installs a seam while it lives and brings back the real dialogs afterwards.
class ScopedDialogSeam {
public:
    explicit ScopedDialogSeam(IDialogSeam* seam) { IDialogSeam::install(seam); }
    ~ScopedDialogSeam() { IDialogSeam::install(nullptr); }
    ScopedDialogSeam(const ScopedDialogSeam&) = delete;
    ScopedDialogSeam& operator=(const ScopedDialogSeam&) = delete;
};

} // namespace oktest

#pragma once
// A document kind of a multi-document program: its strings, menu and
// accelerators from one resource ID in the UI language, and a factory of its
// document, frame and view.

#include "MenuTemplate.h"

#include <QObject>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CNoxModuleMultiDocTemplate {
public:
    using DocumentFactory = std::function<std::unique_ptr<QObject>()>;
    /// A frame for a document; the view goes inside it.
    using FrameFactory = std::function<QWidget*(QObject& document)>;
    using ViewFactory = std::function<QWidget*(QObject& document, QWidget* frame)>;

    CNoxModuleMultiDocTemplate(int resourceId, DocumentFactory document, FrameFactory frame, ViewFactory view);

    /// Loads the document strings, the shared menu and the accelerators; each that
    /// loads replaces the one held before.
    void LoadTemplate();
    /// The document strings: the resource string cut at its newlines.
    const QStringList& DocStrings() const { return m_strings; }
    const std::optional<orca::MenuTemplate>& Menu() const { return m_menu; }
    const std::vector<orca::Accelerator>& Accelerators() const { return m_accelerators; }

    struct Opened {
        std::unique_ptr<QObject> document;
        QWidget* frame = nullptr;
        QWidget* view = nullptr;
    };
    /// A new document with its frame and view (the frame owns the view; the caller
    /// owns the document and the frame).
    Opened OpenNewDocument();

private:
    int m_resourceId;
    DocumentFactory m_document;
    FrameFactory m_frame;
    ViewFactory m_view;
    QStringList m_strings;
    std::optional<orca::MenuTemplate> m_menu;
    std::vector<orca::Accelerator> m_accelerators;
};

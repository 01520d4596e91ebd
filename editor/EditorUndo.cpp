// The undo half of the editor: a recorder on every parameter's gestures and the revert button's action.
#include "editor/Tamborn64AudioProcessorEditor.h"

#include "processor/Tamborn64AudioProcessor.h"

namespace
{
// The host's and the processor's own threads also call the listeners; only our message thread's edits count.
bool isOnMessageThread()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->isThisTheMessageThread();
}
} // namespace

void Tamborn64AudioProcessorEditor::parameterGestureChanged (int, bool gestureIsStarting)
{
    if (! isOnMessageThread() || isReverting)
        return;
    const auto& parameters = audioProcessor.getParameters();

    if (gestureIsStarting)
    {
        if (gestureDepth++ != 0)
            return; // a nested or overlapping gesture joins the one in progress
        gestureSnapshot.clear();
        changedInGesture.assign ((size_t) parameters.size(), false);
        for (auto* parameter : parameters)
            gestureSnapshot.push_back (parameter->getValue());
        return;
    }

    if (gestureDepth <= 0 || --gestureDepth != 0)
        return;
    UndoEntry entry;
    for (size_t i = 0; i < changedInGesture.size() && i < gestureSnapshot.size(); ++i)
    {
        if (! changedInGesture[i] || (int) i >= parameters.size())
            continue;
        const float before = gestureSnapshot[i];
        if (! (parameters[(int) i]->getValue() == before)) // a NaN on either side is a change too
            entry.emplace_back ((int) i, before);
    }
    if (entry.empty())
        return;
    if (undoHistory.size() >= maximumUndoSteps)
        undoHistory.erase (undoHistory.begin());
    undoHistory.push_back (std::move (entry));
}

void Tamborn64AudioProcessorEditor::parameterValueChanged (int parameterIndex, float)
{
    if (! isOnMessageThread() || isReverting)
        return;
    if (gestureDepth > 0)
    {
        if (parameterIndex >= 0 && (size_t) parameterIndex < changedInGesture.size())
            changedInGesture[(size_t) parameterIndex] = true;
    }
    else
    {
        // A program, preset or state load: what was recorded no longer describes the controls.
        undoHistory.clear();
    }
}

void Tamborn64AudioProcessorEditor::revertLastEdit()
{
    if (gestureDepth != 0 || undoHistory.empty())
        return;
    const auto entry = std::move (undoHistory.back());
    undoHistory.pop_back();

    // The revert's own gestures reach the host as any edit does, but neither record nor clear anything here.
    const juce::ScopedValueSetter<bool> reverting (isReverting, true);
    const auto& parameters = audioProcessor.getParameters();
    for (const auto& [index, value] : entry)
    {
        if (index < 0 || index >= parameters.size())
            continue;
        auto* parameter = parameters[index];
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (value);
        parameter->endChangeGesture();
    }
    repaint();
}

/*
 * An undo command that swaps the service's whole configuration. The state before the edit is read
 * from the controller when the command is built. undo and redo each hand one of the two maps to
 * setConfig, which queues it to the controller's thread.
 */
#include "ChangeConfigCommand.h"

#include "Controller.h"

namespace orvel {

ChangeConfigCommand::ChangeConfigCommand(Controller *controller, const QVariantMap &config)
    : m_controller(controller)
    , m_original_config(controller->config())
    , m_changed_config(config)
{
}

ChangeConfigCommand::~ChangeConfigCommand() = default;

void ChangeConfigCommand::undo()
{
    if (m_controller->isConnected())
        m_controller->setConfig(m_original_config);
}

void ChangeConfigCommand::redo()
{
    if (m_controller->isConnected())
        m_controller->setConfig(m_changed_config);
}

} // namespace orvel

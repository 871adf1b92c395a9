#ifndef ORVEL_CHANGECONFIGCOMMAND_H
#define ORVEL_CHANGECONFIGCOMMAND_H

#include <QUndoCommand>
#include <QVariantMap>

namespace orvel {

class Controller;

// One edit of the service's configuration: redo sends the whole configuration
// as changed, undo the whole configuration as it was when the command was made.
class ChangeConfigCommand : public QUndoCommand
{
public:
    // Takes the configuration before the edit from the controller, now.
    ChangeConfigCommand(orvel::Controller *controller, const QVariantMap &config);
    ~ChangeConfigCommand() override;

    void undo() override;
    void redo() override;

    const QVariantMap &originalConfig() const { return m_original_config; }

private:
    orvel::Controller *const m_controller;
    const QVariantMap m_original_config;
    const QVariantMap m_changed_config;
};

} // namespace orvel

#endif // ORVEL_CHANGECONFIGCOMMAND_H

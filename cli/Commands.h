// The commands of quenfold-tag, one class each.
#pragma once

#include <QStringList>

#include <memory>

namespace quenfold::cli {

class Command {
public:
    virtual ~Command() = default;
    virtual const char* Name() const = 0;
    virtual const char* Summary() const = 0;
    // `args` are the command's own arguments (after its name); returns the exit code.
    virtual int Run(const QStringList& args) = 0;
};

std::unique_ptr<Command> MakeCommand(const QString& name);
QStringList CommandNames();

}  // namespace quenfold::cli

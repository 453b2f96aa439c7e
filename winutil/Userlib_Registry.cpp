// The Explorer-menu entries, kept in a small store of keys and default values of our own.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdlib>

#include "ID3v2Text.h"
#include "Userlib.h"

namespace quenfold {

namespace {

// When set to a non-empty path, this overrides the folder SettingsFolder would otherwise choose.
std::filesystem::path g_folder;

std::filesystem::path StoreFile() { return SettingsFolder() / "registry.json"; }

// The store: key path (as the registry spells it, compared without regard to case) to its
// default value; a key without a value maps to null.
class Store {
public:
    // Each Store reads the whole file once. A missing or unreadable file, or text that is not a
    // JSON object, leaves the store empty.
    Store()
    {
        QFile file(QString::fromStdString(StoreFile().string()));
        if (file.open(QIODevice::ReadOnly)) {
            keys_ = QJsonDocument::fromJson(file.readAll()).object();
        }
    }
    bool Exists(const std::string& key) const { return keys_.contains(Norm(key)); }
    std::optional<std::string> Value(const std::string& key) const
    {
        QJsonValue v = keys_.value(Norm(key));
        return v.isString() ? std::optional(v.toString().toStdString()) : std::nullopt;
    }
    // Creating a key that already exists keeps its value, but the file is written either way.
    bool Create(const std::string& key)
    {
        if (!Exists(key)) {
            keys_.insert(Norm(key), QJsonValue::Null);
        }
        return Save();
    }
    bool SetValue(const std::string& key, const std::string& value)
    {
        // Every change rewrites the whole file.
        keys_.insert(Norm(key), QString::fromStdString(value));
        return Save();
    }
    // Deletes a key that has no subkeys, as the registry does.
    bool Delete(const std::string& key)
    {
        QString k = Norm(key);
        if (!keys_.contains(k)) {
            return false;
        }
        // Subkeys are found by the lower-cased key followed by a backslash, so "x\shell" blocks
        // deleting "x" but "xy" does not.
        for (auto it = keys_.begin(); it != keys_.end(); ++it) {
            if (it.key().startsWith(k + "\\")) {
                return false;
            }
        }
        keys_.remove(k);
        return Save();
    }
    // Whether the store can be written: the registry's "open for writing".
    bool Writable() const
    {
        std::error_code ec;
        // The folder is created first, so a first run with no folder yet can still report the
        // store as writable.
        std::filesystem::create_directories(SettingsFolder(), ec);
        QFileInfo folder(QString::fromStdString(SettingsFolder().string()));
        QFileInfo file(QString::fromStdString(StoreFile().string()));
        return folder.isWritable() && (!file.exists() || file.isWritable());
    }

private:
    static QString Norm(const std::string& key) { return QString::fromStdString(key).toLower(); }
    bool Save()
    {
        std::error_code ec;
        std::filesystem::create_directories(SettingsFolder(), ec);
        QSaveFile file(QString::fromStdString(StoreFile().string()));
        // QSaveFile writes to a temporary file, and commit replaces the store only when every
        // write succeeded.
        return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(keys_).toJson()) >= 0 && file.commit();
    }
    QJsonObject keys_;
};

// The ProgID an extension names, when its key exists and holds one.
std::optional<std::string> ProgIdOf(const Store& store, const std::string& extension)
{
    if (!store.Exists(extension)) {
        return std::nullopt;
    }
    auto progId = store.Value(extension);
    // A null or empty default value counts as no ProgID.
    return progId && !progId->empty() ? progId : std::nullopt;
}

}  // namespace

void SetSettingsFolder(const std::filesystem::path& folder) { g_folder = folder; }

std::filesystem::path SettingsFolder()
{
    if (!g_folder.empty()) {
        return g_folder;
    }
    const std::filesystem::path folder = DefaultSettingsFolder();
    // With no override and no platform folder, the store falls back to ".config/quenfold" under
    // the current folder.
    return folder.empty() ? std::filesystem::path(".") / ".config" / "quenfold" : folder;
}

bool AddShellMenu(const std::string& extension, const std::string& progId, const std::string& description,
                  const std::string& verb, const std::optional<std::string>& menuText, const std::string& command)
{
    Store store;
    if (!store.Writable()) {
        return false;
    }
    // An extension key without a ProgID is treated like an unregistered extension.
    if (auto existing = ProgIdOf(store, extension)) {
        // An existing ProgID is kept, and only its verb and command are added. A failed menu-text
        // write does not stop the command from being set.
        std::string verbKey = *existing + "\\Shell\\" + verb;
        if (!store.Create(verbKey)) {
            return false;
        }
        if (menuText) {
            store.SetValue(verbKey, *menuText);
        }
        return store.Create(verbKey + "\\Command") && store.SetValue(verbKey + "\\Command", command);
    }
    if (progId.empty()) {
        return false;
    }
    // A new registration maps the extension to the ProgID and the ProgID to the description, then
    // creates the Shell key before the verb.
    if (!store.SetValue(extension, progId) || !store.SetValue(progId, description) ||
        !store.Create(progId + "\\Shell")) {
        return false;
    }
    std::string verbKey = progId + "\\Shell\\" + verb;
    if (!store.Create(verbKey)) {
        return false;
    }
    if (menuText) {
        store.SetValue(verbKey, *menuText);
    }
    // SetValue creates the Command key as it stores the command line.
    return store.SetValue(verbKey + "\\Command", command);
}

bool RemoveShellMenu(const std::string& extension, const std::string& verb)
{
    Store store;
    auto progId = ProgIdOf(store, extension);
    if (!progId || !store.Exists(*progId + "\\Shell") || !store.Writable()) {
        return false;
    }
    std::string verbKey = *progId + "\\Shell\\" + verb;
    // Command is deleted first because Delete refuses a key that still has subkeys. The verb's
    // Delete is evaluated before "|| removed", so it runs even when Command was absent, and the
    // result is true if either key went away.
    bool removed = store.Exists(verbKey) && store.Delete(verbKey + "\\Command");
    removed = store.Delete(verbKey) || removed;
    return removed;
}

bool HasShellMenu(const std::string& extension, const std::string& verb)
{
    Store store;
    auto progId = ProgIdOf(store, extension);
    // An entry is reported only when the store is also writable.
    return progId && store.Exists(*progId + "\\Shell\\" + verb) && store.Writable();
}

}  // namespace quenfold

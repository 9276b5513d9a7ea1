/*
 * Keeps a list of named loggers and sends messages that pass a logger's level to its printers, or
 * to syslog when it has none. Dots in a name form a tree whose root has the empty name. A new
 * logger copies level, formatter and printers from its nearest existing ancestor, and later
 * printer additions and removals are pushed down the tree, so logging does not consult the
 * parents. The list lock guards the chain of loggers, and a logger's own lock guards its printers
 * and message buffer; where both are held, the list lock comes first.
 */
#include "ZqInternalLogger.h"

#include <cstdio>
#include <cstring>
#include <syslog.h>

#include "ZqMemory.h"
#include "ZqSyslog.h"

CZqInternalLogger* CZqInternalLogger::_inst = nullptr;

namespace {

const char* const kListLockFunction = "CZqInternalLogger";

void copyName(char* to, const char* from) {
    snprintf(to, ZQ_LOG_NAME_MAX + 1, "%s", from ? from : "");
}

// Names are kept cut to ZQ_LOG_NAME_MAX characters, so lookups compare the cut form.
bool sameName(const char* stored, const char* name) {
    // Two names that agree in their first ZQ_LOG_NAME_MAX characters mean the same logger or
    // printer; null counts as the empty name.
    return strncmp(stored, name ? name : "", ZQ_LOG_NAME_MAX) == 0;
}

bool samePrinter(const ZqPrinter_s* a, const ZqPrinter_s* b) {
    // Level and entry function are not part of the identity. A plain and a context printer may
    // share a name, and context printers of one name are told apart by handle.
    return a->isContext == b->isContext && sameName(a->name, b->name) &&
           (!a->isContext || a->handle == b->handle);
}

ZqPrinter_s* findPrinter(ZqLogger_s* logger, const ZqPrinter_s& key) {
    for (ZqPrinter_s* p = logger->printers; p; p = p->next)
        if (samePrinter(p, &key)) return p;
    return nullptr;
}

ZqPrinter_s makeKey(const char* name, bool context, ContextHandle handle) {
    ZqPrinter_s key = {};
    // Serves as a search key and as the template for new printers, which therefore start at
    // ZQ_LOG_DEBUG until a setter changes their level.
    key.isContext = context ? 1 : 0;
    key.handle = handle;
    key.level = ZQ_LOG_DEBUG;
    copyName(key.name, name);
    return key;
}

void lockLogger(ZqLogger_s* logger) {
    zqMutexLockDebug(logger->mutex, ZQ_WAIT_FOREVER, __FILE__, __LINE__, __func__, "logger");
}

void unlockLogger(ZqLogger_s* logger) {
    zqMutexUnlock(logger->mutex);
}

ZqLogger_s* newLoggerRecord(const char* name) {
    auto* record = static_cast<ZqLogger_s*>(zqZalloc(sizeof(ZqLogger_s)));
    if (!record) return nullptr;
    copyName(record->name, name);
    record->mutex = zqMutexCreate();
    return record;
}

}  // namespace

CZqInternalLogger::CZqInternalLogger() = default;

CZqInternalLogger* CZqInternalLogger::getInstance() {
    static CZqInternalLogger* instance = [] {
        // The initialiser of a static local runs once even when threads race for it, so the list
        // lock is created before a caller gets the instance.
        _inst = new CZqInternalLogger();
        _inst->getLogger("");
        zqSyslogWriteCurrent(LOG_LOCAL7, LOG_NOTICE, "ZqLogger was started");
        return _inst;
    }();
    return instance;
}

// The thread that holds this lock takes it again: zqLogGetLogger and addPrinter reach getLogger
// through getParent while holding it. The mutex must therefore allow nested locking by its owner.
void CZqInternalLogger::lockList() {
    if (!_listLock) _listLock = zqMutexCreate();
    zqMutexLockDebug(_listLock, ZQ_WAIT_FOREVER, __FILE__, __LINE__, kListLockFunction,
                     "logger list");
}

void CZqInternalLogger::unlockList() {
    zqMutexUnlock(_listLock);
}

ZqLogger_s* CZqInternalLogger::findLocked(const char* name) {
    for (ZqLogger_s* l = _head; l; l = l->next)
        if (sameName(l->name, name)) return l;
    return nullptr;
}

ZqLogger_s* CZqInternalLogger::createRootLocked() {
    ZqLogger_s* root = newLoggerRecord("");
    if (!root) return nullptr;
    root->level = ZQ_LOG_INFO;
    root->next = _head;
    _head = root;
    _root = root;
    return root;
}

ZqLogger_s* CZqInternalLogger::getLogger(const char* name) {
    lockList();
    ZqLogger_s* found = findLocked(name);
    if (!found && (!name || !*name)) found = createRootLocked();
    unlockList();
    return found;
}

// Cuts the name at its last dot until a logger exists. With "a" alone below the root, "a.b.c"
// tries "a.b", then finds "a". A name without dots leads to the root, which getLogger creates if
// needed, so null means that creation failed.
ZqLogger_s* CZqInternalLogger::getParent(const char* name) {
    char cut[ZQ_LOG_NAME_MAX + 1];
    copyName(cut, name);
    for (;;) {
        char* dot = strrchr(cut, '.');
        if (dot) {
            *dot = '\0';
        } else {
            cut[0] = '\0';
        }
        ZqLogger_s* parent = getLogger(cut);
        if (parent || !cut[0]) return parent;
    }
}

ZqLogger_s* CZqInternalLogger::zqLogGetLogger(const char* name) {
    // Held from the search to the insertion, so two threads asking for the same new name cannot
    // both add it.
    lockList();
    ZqLogger_s* logger = findLocked(name);
    if (logger) {
        unlockList();
        return logger;
    }
    if (!name || !*name) {
        logger = createRootLocked();
        unlockList();
        return logger;
    }
    ZqLogger_s* parent = getParent(name);
    logger = newLoggerRecord(name);
    if (logger) {
        if (parent) {
            logger->level = parent->level;
            copyName(logger->formatter, parent->formatter);
            lockLogger(parent);
            for (ZqPrinter_s* p = parent->printers; p; p = p->next) zqLogInsertPrinter(logger, p);
            unlockLogger(parent);
        }
        // Linked in last, so a lookup finds the logger with its inherited settings complete.
        logger->next = _head;
        _head = logger;
    }
    unlockList();
    return logger;
}

// Tells whether candidate lies below upper. The root is below nothing, and other loggers are below
// the root, for which a null upper also stands. Otherwise it climbs from candidate through the
// nearest existing ancestors and compares records; a logger is not its own child.
bool CZqInternalLogger::isChild(ZqLogger_s* upper, ZqLogger_s* candidate) {
    if (!candidate || candidate == _root) return false;
    if (!upper || upper == _root) return true;
    if (upper == candidate) return false;
    for (ZqLogger_s* p = getParent(candidate->name); p && p != _root; p = getParent(p->name))
        if (p == upper) return true;
    return false;
}

void CZqInternalLogger::zqLogInsertPrinter(ZqLogger_s* logger, ZqPrinter_s* printer) {
    if (!logger || !printer) return;
    // The list owns its own copy, since the callers in this class pass a printer on their stack or
    // one that belongs to another logger.
    auto* copy = static_cast<ZqPrinter_s*>(zqMalloc(sizeof(ZqPrinter_s)));
    if (!copy) return;
    *copy = *printer;
    lockLogger(logger);
    copy->next = logger->printers;
    logger->printers = copy;
    unlockLogger(logger);
}

void CZqInternalLogger::zqLogDeletePrinter(ZqLogger_s* logger, ZqPrinter_s* printer) {
    if (!logger || !printer) return;
    lockLogger(logger);
    // link points at the pointer that leads to the current entry, so the first and later entries
    // are unlinked alike. One match is removed per call.
    for (ZqPrinter_s** link = &logger->printers; *link; link = &(*link)->next) {
        if (samePrinter(*link, printer)) {
            ZqPrinter_s* gone = *link;
            *link = gone->next;
            zqFree(gone);
            break;
        }
    }
    unlockLogger(logger);
}

void CZqInternalLogger::addPrinter(ZqLogger_s* logger, ZqPrinter_s* printer) {
    zqLogInsertPrinter(logger, printer);
    lockList();
    // logger has its printer already, and isChild is false for it, so it does not get a second
    // copy.
    for (ZqLogger_s* l = _head; l; l = l->next)
        if (isChild(logger, l)) zqLogInsertPrinter(l, printer);
    unlockList();
}

void CZqInternalLogger::removePrinter(ZqLogger_s* logger, ZqPrinter_s* printer) {
    zqLogDeletePrinter(logger, printer);
    lockList();
    for (ZqLogger_s* l = _head; l; l = l->next)
        if (isChild(logger, l)) zqLogDeletePrinter(l, printer);
    unlockList();
}

void CZqInternalLogger::zqLogAddPrinter(ZqLogger_s* logger, const char* name,
                                        ZqPrintEntry entry) {
    if (!logger) return;
    ZqPrinter_s printer = makeKey(name, false, 0);
    printer.printEntry = entry;
    addPrinter(logger, &printer);
}

void CZqInternalLogger::zqLogAddContextPrinter(ZqLogger_s* logger, const char* name,
                                               ContextHandle handle, ZqContextPrintEntry entry) {
    if (!logger) return;
    ZqPrinter_s printer = makeKey(name, true, handle);
    printer.contextPrintEntry = entry;
    addPrinter(logger, &printer);
}

void CZqInternalLogger::zqLogRemovePrinter(ZqLogger_s* logger, const char* name) {
    if (!logger) return;
    ZqPrinter_s key = makeKey(name, false, 0);
    removePrinter(logger, &key);
}

void CZqInternalLogger::zqLogRemoveContextPrinter(ZqLogger_s* logger, const char* name,
                                                  ContextHandle handle) {
    if (!logger) return;
    ZqPrinter_s key = makeKey(name, true, handle);
    removePrinter(logger, &key);
}

void CZqInternalLogger::zqLogSetPrinterLevel(ZqLogger_s* logger, const char* name, int level) {
    if (!logger) return;
    lockLogger(logger);
    // Found and changed under the logger's lock, because zqLogDeletePrinter may free the entry.
    // Descendants keep the levels of their own copies.
    if (ZqPrinter_s* p = findPrinter(logger, makeKey(name, false, 0))) p->level = level;
    unlockLogger(logger);
}

void CZqInternalLogger::zqLogSetContextPrinterLevel(ZqLogger_s* logger, const char* name,
                                                    ContextHandle handle, int level) {
    if (!logger) return;
    lockLogger(logger);
    if (ZqPrinter_s* p = findPrinter(logger, makeKey(name, true, handle))) p->level = level;
    unlockLogger(logger);
}

int CZqInternalLogger::zqLogGetPrinterLevel(ZqLogger_s* logger, const char* name) {
    if (!logger) return -1;
    lockLogger(logger);
    ZqPrinter_s* p = findPrinter(logger, makeKey(name, false, 0));
    int level = p ? p->level : -1;
    unlockLogger(logger);
    return level;
}

int CZqInternalLogger::zqLogGetContextPrinterLevel(ZqLogger_s* logger, const char* name,
                                                   ContextHandle handle) {
    if (!logger) return -1;
    lockLogger(logger);
    ZqPrinter_s* p = findPrinter(logger, makeKey(name, true, handle));
    int level = p ? p->level : -1;
    unlockLogger(logger);
    return level;
}

void CZqInternalLogger::zqLogSetLevel(int level) {
    zqLogSetLevel(_root, level);
}

void CZqInternalLogger::zqLogSetLevel(ZqLogger_s* logger, int level) {
    // Loggers below keep the level they copied when created.
    if (logger) logger->level = level;
}

void CZqInternalLogger::zqLogSetLevelByName(const char* name, int level) {
    lockList();
    if (ZqLogger_s* l = findLocked(name)) l->level = level;
    unlockList();
}

int CZqInternalLogger::zqLogGetLevel() {
    return _root ? _root->level : -1;
}

char* CZqInternalLogger::zqLogGetFormatter() {
    return _root ? _root->formatter : nullptr;
}

void CZqInternalLogger::zqLogSetFormatter(const char* text) {
    if (_root) copyName(_root->formatter, text);
}

int CZqInternalLogger::zqLogGetLoggerCount() {
    lockList();
    int count = 0;
    for (ZqLogger_s* l = _head; l; l = l->next) ++count;
    unlockList();
    return count;
}

const char* CZqInternalLogger::zqLogGetLoggerName(int index) {
    if (index < 0) return nullptr;
    lockList();
    // New loggers go to the head, so index 0 is the newest and indexes shift when a logger is
    // added. The returned name points into the record and lasts until zqLogReset.
    ZqLogger_s* l = _head;
    for (int i = 0; l && i < index; ++i) l = l->next;
    unlockList();
    return l ? l->name : nullptr;
}

void CZqInternalLogger::zqLogList() {
    lockList();
    for (ZqLogger_s* l = _head; l; l = l->next) {
        printf(" Logger - '%.20s' level = %d ", l->name, l->level);
        lockLogger(l);
        for (ZqPrinter_s* p = l->printers; p; p = p->next) {
            if (p->isContext)
                printf(" Printter -- '%.20s %lx' level = %d", p->name, p->handle, p->level);
            else
                printf(" Printer -- '%.20s' level = %d", p->name, p->level);
        }
        unlockLogger(l);
        printf("\n");
    }
    fflush(stdout);
    unlockList();
}

void CZqInternalLogger::zqLogReset() {
    lockList();
    while (_head) {
        ZqLogger_s* l = _head;
        _head = l->next;
        while (l->printers) {
            ZqPrinter_s* p = l->printers;
            l->printers = p->next;
            zqFree(p);
        }
        zqMutexDestroy(l->mutex);
        zqFree(l);
    }
    // The next request for the empty name creates a fresh root. Logger pointers and names handed
    // out before are invalid now, while the list lock itself stays.
    _root = nullptr;
    unlockList();
}

// A lower level is more severe: a logger at ZQ_LOG_ERROR passes fatal and error messages and drops
// warnings. Testing first spares the formatting of dropped messages; the four functions below work
// the same way.
void CZqInternalLogger::zqFatal(ZqLogger_s* logger, const char* format, va_list args) {
    if (logger && format && logger->level >= ZQ_LOG_FATAL) doLog(logger, ZQ_LOG_FATAL, format, args);
}

void CZqInternalLogger::zqError(ZqLogger_s* logger, const char* format, va_list args) {
    if (logger && format && logger->level >= ZQ_LOG_ERROR) doLog(logger, ZQ_LOG_ERROR, format, args);
}

void CZqInternalLogger::zqWarn(ZqLogger_s* logger, const char* format, va_list args) {
    if (logger && format && logger->level >= ZQ_LOG_WARN) doLog(logger, ZQ_LOG_WARN, format, args);
}

void CZqInternalLogger::zqInfo(ZqLogger_s* logger, const char* format, va_list args) {
    if (logger && format && logger->level >= ZQ_LOG_INFO) doLog(logger, ZQ_LOG_INFO, format, args);
}

void CZqInternalLogger::zqDebug(ZqLogger_s* logger, const char* format, va_list args) {
    if (logger && format && logger->level >= ZQ_LOG_DEBUG) doLog(logger, ZQ_LOG_DEBUG, format, args);
}

void CZqInternalLogger::doLog(ZqLogger_s* logger, int level, const char* format, va_list args) {
    if (!logger || !format) return;
    // Held until the last printer returns, because the messages of a logger share its buffer. A
    // printer must copy the text if it needs it after returning.
    lockLogger(logger);
    vsnprintf(logger->buffer, ZQ_LOG_MESSAGE_MAX + 1, format, args);
    if (logger->printers) {
        for (ZqPrinter_s* p = logger->printers; p; p = p->next) {
            if (p->level < level) continue;
            if (p->isContext) {
                if (p->contextPrintEntry) p->contextPrintEntry(p->handle, logger->buffer);
            } else if (p->printEntry) {
                p->printEntry(logger->buffer, level);
            }
        }
    } else {
        // Used when the list is empty, not when the printers present refused the level.
        defaultPrinterEntry(logger->buffer, level);
    }
    unlockLogger(logger);
}

void CZqInternalLogger::defaultPrinterEntry(char* text, int level) {
    static const struct {
        const char* prefix;
        int priority;
    } kByLevel[] = {
        {"[Debug] - ", LOG_DEBUG},  // any level outside 1..4
        {"[Fatal] - ", LOG_EMERG},
        {"[Error] - ", LOG_ERR},
        {"[Warn] - ", LOG_WARNING},
        {"[Info] - ", LOG_INFO},
    };
    // The table is indexed by level, so its order must follow the values 1 to 4; other levels take
    // entry 0.
    const auto& entry = kByLevel[(level >= ZQ_LOG_FATAL && level <= ZQ_LOG_INFO) ? level : 0];
    const char* body = text ? text : "";
    size_t length = strlen(body);
    const char* newline = (length > 0 && body[length - 1] == '\n') ? "" : "\n";
    char line[ZQ_LOG_NAME_MAX + 32];
    snprintf(line, sizeof line, "%s%s%s", entry.prefix, body, newline);
    zqSyslogWrite("ZqLogger", LOG_CONS | LOG_NOWAIT | LOG_PERROR, LOG_LOCAL0, entry.priority, line);
}

#include "platform/CSharedLibrary.h"

void CSharedLibrary::CannotLoad(const std::string& why) {
    if (m_problem.empty()) { // the first failure is the one to tell
        m_problem = m_fileName + " could not be loaded (" + why + ")";
    }
}

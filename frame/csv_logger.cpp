// (placeholder until the logger lands)
#include "frame/csv_logger.h"

CsvLogger::~CsvLogger() = default;

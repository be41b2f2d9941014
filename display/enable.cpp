// Placeholder translation unit until the driver entry lands.
namespace kvxdisp {}

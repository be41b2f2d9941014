// Placeholder translation unit until the board's blocks land.
namespace board {}

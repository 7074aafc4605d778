#pragma once

// Operating-system services behind small interfaces; implementations live in linux/ (and win/).

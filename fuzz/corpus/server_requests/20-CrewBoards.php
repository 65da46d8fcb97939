POST
/System/Blockbout/CrewBoards.php
application/x-www-form-urlencoded
DeviceID=dev.Lead&IsCareer=0&Num=10
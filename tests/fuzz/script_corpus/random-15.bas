Window Main 128, 96
  Control Surface1 As SpriteSurface 0, 0, 128, 96
End Window
Dim gi As Integer = 30999
Dim gd As Double
Dim gb As Boolean
Dim gs As String
Dim gp As Picture
Dim gsp As Sprite
Dim ga(1) As Integer
Dim gsa(3) As Sprite
Const Limit = 30
Function Twice(n As Integer) As Integer
  Return n * 2
End Function
Function Make(w As Integer) As Picture
  Dim p As Picture = New Picture(1 + w Mod 20, 3)
  Return p
End Function
Sub Touch(s As Sprite)
  If Not s Is Nothing Then s.X = s.X + 1
End Sub
Sub Main_Open()
  Select Case Floor(gd)
    Case 0, 1
      While Surface1.KeyTest(Key.Left)
        gsp.Group = RGB((-72 + &h7F) And 255, 0, 0)
        If Surface1.KeyTest(Key.Left) Then gi = gi + 1 Else gs = ""
        Exit While
      Wend
    Case 2 To 5
      gsa(Limit) = gsp
    Case Else
      gsp.Group = Surface1.ScrollX
  End Select
  Touch gsa(0)
  If Surface1.KeyTest(Key.Left) Then gi = gi + 1 Else gs = ""
End Sub
Sub Surface1_NextFrame()
  If gsp Is Nothing Then gi = gi + 1 Else gs = ""
  For i1 = RGB(5 And 255, 0, 0) To (Limit * Surface1.ScrollX) Step 1
    gp = Make(RGB(ga((gi \ gi)) And 255, 0, 0))
    Surface1.Scroll 1, 0
  Next
End Sub
Sub Surface1_PaintTile(g As Graphics, xpos As Integer, ypos As Integer)
  For i1 = gi To gi
    gp = Make(Limit)
    If True Then gi = gi + 1 Else gs = ""
  Next
  Touch gsa(3)
  gs = Str((Abs(5) Mod Floor(Sqr(Abs(gd)))))
  gd = Sin(Abs(RGB(Surface1.ScrollX And 255, 0, 0)))
  Select Case Abs(Surface1.ScrollX)
    Case 0, 1
      gsp.Close
    Case 2 To 5
      Print gs & Str(gi)
    Case Else
      For i3 = (Abs(gi) * Twice(-34)) To 4
        gsp = Surface1.NewSprite(gp, (Limit + (-44 Mod -46)), Abs(gi))
        gsp = Surface1.NewSprite(gp, Len(gs & gs), gi)
      Next
  End Select
End Sub
Function Summary() As String
  Return gs & Str(gi)
End Function
